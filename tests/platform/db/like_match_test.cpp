// The in-memory LIKE match: the same answers as the plain recursive
// definition, for every pattern, without its backtracking.

#include "platform/db/row_filter.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

// The definition, tried at every split: right, and slow on many '%'.
bool reference(const QString& t, qsizetype i, const QString& p, qsizetype j) {
    if (j == p.size())
        return i == t.size();
    const QChar c = p[j];
    if (c == QLatin1Char('%')) {
        for (qsizetype k = i; k <= t.size(); ++k)
            if (reference(t, k, p, j + 1))
                return true;
        return false;
    }
    if (i == t.size())
        return false;
    if (c == QLatin1Char('_'))
        return reference(t, i + 1, p, j + 1);
    if (c == QLatin1Char('!') && j + 1 < p.size())
        return t[i] == p[j + 1] && reference(t, i + 1, p, j + 2);
    return t[i] == c && reference(t, i + 1, p, j + 1);
}

TEST(LikeMatch, Cases) {
    const struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"", "", true},
        {"", "%", true},
        {"", "_", false},
        {"a", "", false},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"abc", "abcd", false},
        {"abc", "a%", true},
        {"abc", "%c", true},
        {"abc", "%b%", true},
        {"abc", "%%%b%%", true},
        {"abc", "a_c", true},
        {"abc", "a__c", false},
        {"abc", "___", true},
        {"abc", "%___%", true},
        {"ab", "%___%", false},
        {"aXbXc", "a%b%c", true},
        {"acb", "a%b%c", false},
        // The first place of a piece is taken, the ending piece is pinned.
        {"abab", "%ab", true},
        {"ababa", "%ab", false},
        {"aaa", "a%aa", true},
        {"aa", "a%aa", false},
        {"mississippi", "%iss%ppi", true},
        {"mississippi", "m%ss%ss%", true},
        {"mississippi", "m%ss%ss%ss%", false},
        // '!' takes the next character as it is.
        {"50%", "50!%", true},
        {"500", "50!%", false},
        {"a_b", "a!_b", true},
        {"axb", "a!_b", false},
        {"a!b", "a!!b", true},
        {"ab", "a!!b", false},
        {"x!", "x!", true}, // at the end: itself
        {"a%b", "%!%%", true},
        {"ab", "%!%%", false},
        // Code points, not UTF-16 units: '_' is one emoji.
        {"a\xF0\x9F\x94\xA7z", "a_z", true},
        {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "\xD0\x9C%\xD0\xB0", true},
        {"istanbul", "%stan_ul", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db::likeMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
            << c.text << " LIKE " << c.pattern;
}

// Every text and pattern of up to four characters from an alphabet with
// both wildcards, the escape character and two letters.
TEST(LikeMatch, AgreesWithTheDefinitionOnEveryShortPattern) {
    const QString alphabet = QStringLiteral("ab%_!");
    std::vector<QString> words{QString()};
    for (size_t from = 0, length = 1; length <= 4; ++length) {
        const size_t to = words.size();
        for (size_t w = from; w < to; ++w)
            for (const QChar c : alphabet)
                words.push_back(words[w] + c);
        from = to;
    }
    int disagreements = 0;
    for (const QString& pattern : words) {
        for (const QString& text : words) {
            const bool want = reference(text, 0, pattern, 0);
            if (db::likeMatches(text, pattern) != want && ++disagreements <= 10)
                ADD_FAILURE() << text.toStdString() << " LIKE " << pattern.toStdString() << " should be "
                              << want;
        }
    }
    EXPECT_EQ(disagreements, 0);
}

} // namespace
} // namespace kelmora::test
