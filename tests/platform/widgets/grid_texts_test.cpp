#include "platform/lang/interface_texts.h"
#include "platform/widgets/dataset_grid.h"
#include "tests/platform/widgets/bound_fixture.h"

#include <QImage>
#include <QPixmap>

namespace kelmora::test {
namespace {

// The grid reads its own texts from the grid-text registry whenever it
// shows them, so a language applied later reaches grids made before.
class GridTexts : public BoundTest {
protected:
    void TearDown() override {
        lang::gridTexts().restoreBuiltIn();
        BoundTest::TearDown();
    }
    QString cell(const QAbstractItemModel& m, int row, int column) {
        return m.data(m.index(row, column)).toString();
    }
};

TEST_P(GridTexts, BooleanCellsShowTheGridTexts) {
    db::Table& t = workOrders();
    t.open();
    ui::DBGrid grid;
    grid.setDataSource(source("WODS", t));
    grid.setColumns({{"WorkOrderNo", "No"}, {"Automatic", "Automatic"}});
    const ui::DataSetModel& m = *grid.dataSetModel();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(cell(m, 0, 1), "False");
    EXPECT_EQ(cell(m, 1, 1), "True");

    lang::gridTexts().set("cxSTextTrue", "Wahr");
    lang::gridTexts().set("cxSTextFalse", "Falsch");
    EXPECT_EQ(cell(m, 0, 1), "Falsch");
    EXPECT_EQ(cell(m, 1, 1), "Wahr");
    EXPECT_EQ(m.data(m.index(1, 1), Qt::EditRole).toBool(), true); // the value itself is untouched
}

TEST_P(GridTexts, AnEmptyGridSaysSoWhenAsked) {
    db::Table& t = workOrders();
    t.open();
    ui::DBGrid grid;
    grid.setDataSource(source("WODS", t));
    grid.setColumns({{"WorkOrderNo", "No"}});
    grid.setShowNoDataText(true);
    EXPECT_EQ(grid.noDataText(), QString()); // rows to show

    exec(db, "DELETE FROM dbo.MaintenanceWorkorder");
    t.close();
    t.open();
    ASSERT_EQ(grid.dataSetModel()->rowCount(), 0);
    EXPECT_EQ(grid.noDataText(), "<No data to display>");
    lang::gridTexts().set("scxGridNoDataInfoText", "<Keine Daten anzuzeigen>");
    EXPECT_EQ(grid.noDataText(), "<Keine Daten anzuzeigen>");
    grid.resize(300, 200);
    const QImage withText = grid.viewport()->grab().toImage();

    grid.setShowNoDataText(false);
    EXPECT_EQ(grid.noDataText(), QString());
    EXPECT_NE(grid.viewport()->grab().toImage(), withText); // the text was drawn
    ui::DBGrid unbound;
    unbound.setShowNoDataText(true);
    EXPECT_EQ(unbound.noDataText(), QString()); // no dataset, nothing to say
}

KELMORA_INSTANTIATE_ENGINES(GridTexts);

} // namespace
} // namespace kelmora::test
