#include "platform/core/date_format.h"
#include "platform/db/cell_text.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

using db::FieldType;

class CellText : public ::testing::Test {
protected:
    void SetUp() override { dates::setDateFormatFromLocale(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { dates::setDateFormatFromLocale(QLocale::system()); }
};

TEST_F(CellText, EachTypeShowsInItsGridForm) {
    const struct {
        FieldType type;
        QVariant value;
        const char* shown;
    } cases[] = {
        {FieldType::DateTime, QDateTime(QDate(2025, 3, 4), QTime(0, 0)), "04.03.2025"},
        {FieldType::DateTime, QDateTime(QDate(2025, 3, 4), QTime(9, 30)), "04.03.2025 09:30"},
        {FieldType::Boolean, true, "True"},
        {FieldType::Boolean, false, "False"},
        // Floating-point noise is rounded away; large numbers keep their digits.
        {FieldType::Float, 0.1 + 0.2, "0.3"},
        {FieldType::Currency, 1234567.25, "1234567.25"},
        // Amounts show two decimals, more only where the amount has them.
        {FieldType::Currency, 7.9, "7.90"},
        {FieldType::Currency, 4.25, "4.25"},
        {FieldType::Currency, 12.0, "12.00"},
        {FieldType::Currency, 0.0, "0.00"},
        {FieldType::Currency, -3.5, "-3.50"},
        {FieldType::Currency, 4.125, "4.125"},
        {FieldType::Currency, 0.0001, "0.0001"},
        {FieldType::Integer, 42, "42"},
        {FieldType::Text, QStringLiteral("<b>x</b>"), "<b>x</b>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::cellText(c.type, c.value), QString::fromUtf8(c.shown)) << c.shown;
        // No value shows empty whatever the type (a flag is not "False").
        EXPECT_EQ(db::cellText(c.type, QVariant()), QString()) << c.shown;
    }
}

} // namespace
} // namespace kelmora::test
