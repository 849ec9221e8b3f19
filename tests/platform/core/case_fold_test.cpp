/*
 * Pins caseFoldKey, whose keys decide when two user names are the same. Text is composed and fully
 * case-folded, so composed and decomposed accents match, and ß, ẞ and the fi ligature fold to
 * plain letters, while accents, blanks and the dotless i keep names apart.
 */
#include "platform/core/case_fold.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

// Two names are the same user exactly when their keys are equal.
TEST(CaseFoldKey, EqualOnlyForTextsThatDifferInLetterCaseOrEncoding) {
    struct Case {
        const char* what;
        QString a;
        QString b;
        bool same;
    };
    // Each row pairs two texts with whether their keys must match, covering case, folding to
    // several letters, normalization and texts that must stay distinct.
    const Case cases[] = {
        {"ASCII", QStringLiteral("Carla"), QStringLiteral("CARLA"), true},
        {"beyond ASCII", QStringLiteral("\u00D1and\u00FA"), QStringLiteral("\u00F1AND\u00DA"), true},
        {"sharp s folds to ss", QStringLiteral("Stra\u00DFe"), QStringLiteral("STRASSE"), true},
        {"capital sharp s", QStringLiteral("\u1E9E"), QStringLiteral("ss"), true},
        {"final sigma", QStringLiteral("\u039F\u03A3"), QStringLiteral("\u03BF\u03C2"), true},
        {"ligature", QStringLiteral("\uFB01le"), QStringLiteral("FILE"), true},
        {"Cyrillic", QStringLiteral("\u0418\u0432\u0430\u043D"), QStringLiteral("\u0438\u0412\u0410\u041D"),
         true},
        {"composed and decomposed accent", QStringLiteral("\u00D1and\u00FA"),
         QStringLiteral("N\u0303andu\u0301"), true},
        {"another letter", QStringLiteral("Carla"), QStringLiteral("Carlo"), false},
        {"accent is not case", QStringLiteral("\u00F1and\u00FA"), QStringLiteral("nandu"), false},
        {"blanks count", QStringLiteral("Carla"), QStringLiteral("Carla "), false},
        {"dotless i is its own letter", QStringLiteral("\u0131"), QStringLiteral("i"), false},
        {"emoji kept", QStringLiteral("a\U0001F527"), QStringLiteral("A\U0001F527"), true},
    };
    // Both keys are printed on failure, since the equality check alone shows only true or false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(caseFoldKey(c.a) == caseFoldKey(c.b), c.same)
            << caseFoldKey(c.a).toStdString() << " / " << caseFoldKey(c.b).toStdString();
    }
}

// The key itself is compared, not only equality: upper-case input comes back composed and in lower
// case, and ß comes back as "ss".
TEST(CaseFoldKey, KeyIsTheComposedFoldedText) {
    EXPECT_EQ(caseFoldKey(QStringLiteral("\u00D1AND\u00DA")), QStringLiteral("\u00F1and\u00FA"));
    EXPECT_EQ(caseFoldKey(QStringLiteral("Stra\u00DFe")), QStringLiteral("strasse"));
    EXPECT_EQ(caseFoldKey(QString()), QString());
    // A lone half of a surrogate pair is kept as it is, not dropped.
    const QString lone = QStringLiteral("A") + QChar(0xD83D);
    EXPECT_EQ(caseFoldKey(lone), QStringLiteral("a") + QChar(0xD83D));
}

} // namespace
} // namespace kelmora::test
