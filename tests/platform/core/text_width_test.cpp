#include "platform/core/text_width.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

// Widths in characters: a surrogate pair (an emoji, a rare CJK character)
// is one character and is never cut in two.
TEST(TextWidth, CountsAndCutsCharactersNotUnits) {
    const QString wrench = QStringLiteral("\U0001F527");
    const QString cjk = QStringLiteral("\U00020BB7"); // outside the basic plane too
    const QChar lone = QChar(0xD83D);                 // half a pair, alone
    struct Case {
        QString text;
        qsizetype cut;
        qsizetype characters;
        QString kept;
    };
    const Case cases[] = {
        {QString(), 3, 0, QString()},
        {QStringLiteral("abc"), 3, 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, 4, QStringLiteral("abc")},
        {wrench + wrench + wrench, 2, 3, wrench + wrench},
        {QStringLiteral("ab") + wrench, 2, 3, QStringLiteral("ab")},
        {QStringLiteral("ab") + wrench, 3, 3, QStringLiteral("ab") + wrench},
        {QStringLiteral("a") + cjk + QStringLiteral("b"), 2, 3, QStringLiteral("a") + cjk},
        {QStringLiteral("e\u0301t\u00E9"), 2, 4,
         QStringLiteral("e\u0301")}, // a combining mark is a character
        {QStringLiteral("ab") + lone + QStringLiteral("c"), 3, 4, QStringLiteral("ab") + lone},
        {wrench, 0, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(text::characterCount(c.text), c.characters);
        EXPECT_EQ(text::leftCharacters(c.text, c.cut), c.kept);
    }
}

} // namespace
} // namespace kelmora::test
