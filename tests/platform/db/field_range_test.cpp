#include "platform/db/errors.h"
#include "platform/db/field.h"
#include "platform/lang/interface_texts.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

using db::FieldType;

// A whole number beyond what its field holds says so and names the range;
// a text that is no number at all is refused as before; the ends of the
// range are taken.
TEST(FieldRange, WholeNumbersOutOfTheirRangeNameTheRange) {
    const struct {
        FieldType type;
        const char* typed;
        const char* refusal; // null: taken
    } cases[] = {
        {FieldType::SmallInt, "99999", "'99999' is out of range: enter a whole number from -32768 to 32767."},
        {FieldType::SmallInt, "-32769",
         "'-32769' is out of range: enter a whole number from -32768 to 32767."},
        {FieldType::SmallInt, "32767", nullptr},
        {FieldType::SmallInt, "-32768", nullptr},
        {FieldType::Integer, "2147483648",
         "'2147483648' is out of range: enter a whole number from -2147483648 to 2147483647."},
        {FieldType::Integer, "99999999999999999999",
         "'99999999999999999999' is out of range: enter a whole number from -2147483648 to 2147483647."},
        {FieldType::Integer, "2147483647", nullptr},
        {FieldType::SmallInt, "12a", "'12a' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        try {
            const QVariant v = db::convertValue(c.type, 0, typed);
            EXPECT_EQ(c.refusal, nullptr) << c.typed << " was taken";
            EXPECT_EQ(v.toLongLong(), typed.toLongLong()) << c.typed;
        } catch (const db::DatabaseError& e) {
            ASSERT_NE(c.refusal, nullptr) << c.typed << ": " << e.message().toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal)) << c.typed;
        }
    }
}

// The message is the dataset layer's text, which a language replaces.
TEST(FieldRange, TheRangeMessageFollowsTheLanguage) {
    struct Restore {
        ~Restore() { lang::messageTexts().restoreBuiltIn(); }
    } restore;
    lang::messageTexts().set(QStringLiteral("dbValueOutOfRange"),
                             QStringLiteral("%s: erlaubt sind %s bis %s"));
    try {
        db::convertValue(FieldType::SmallInt, 0, QStringLiteral("40000"));
        FAIL() << "40000 was taken";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("40000: erlaubt sind -32768 bis 32767"));
    }
}

} // namespace
} // namespace kelmora::test
