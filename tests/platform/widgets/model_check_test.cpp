#include "tests/platform/widgets/model_check.h"

#include <gtest/gtest-spi.h>

#include <QAbstractTableModel>

namespace kelmora::test {
namespace {

// Two rows whose indexes name a row the model does not have: a broken
// model the check must report.
class WrongIndexModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        return parent.isValid() ? QModelIndex() : createIndex(row + 5, column);
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

WrongIndexModel& brokenModel() {
    static WrongIndexModel model;
    return model;
}

TEST(ModelCheck, ReportsABrokenModelAsAFailure) {
    EXPECT_NONFATAL_FAILURE({ ModelCheck check(&brokenModel()); }, "item model rule broken");
}

} // namespace
} // namespace kelmora::test
