/*
 * Tests substitutePlaceholders, which fills %d and %s placeholders in order from a list of values.
 */
#include "platform/lang/placeholders.h"

#include <gtest/gtest.h>

using kelmora::lang::substitutePlaceholders;

namespace {

// Inserted values are never scanned again, other % sequences stay, "%%" becomes "%", placeholders
// with no value stay, unused values are dropped and a null string stays null.
TEST(Placeholders, ValuesAreCopiedNeverInterpreted) {
    EXPECT_EQ(substitutePlaceholders(QStringLiteral("The column index %d out of bounds"), {7}),
              QStringLiteral("The column index 7 out of bounds"));
    EXPECT_EQ(substitutePlaceholders(QStringLiteral("Unable to write to %s"), {QStringLiteral("/x/%d%s%n")}),
              QStringLiteral("Unable to write to /x/%d%s%n"));
    EXPECT_EQ(substitutePlaceholders(QStringLiteral("%s: %d of %d"), {"Rows", 3, qint64(10000000000)}),
              QStringLiteral("Rows: 3 of 10000000000"));
    // What a language file may put into a text is left as written.
    EXPECT_EQ(substitutePlaceholders(QStringLiteral("%n %x %1 100%% %"), {5}),
              QStringLiteral("%n %x %1 100% %"));
    EXPECT_EQ(substitutePlaceholders(QStringLiteral("%d and %d %s"), {1}), QStringLiteral("1 and %d %s"));
    EXPECT_EQ(substitutePlaceholders(QStringLiteral("no placeholder"), {1, 2}),
              QStringLiteral("no placeholder"));
    EXPECT_EQ(substitutePlaceholders(QString(), {1}), QString());
}

} // namespace
