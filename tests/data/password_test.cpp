/*
 * Checks how stored passwords are hashed and checked. A stored value is either a salted hash or
 * plain text. A matching plain value asks for a rehash through verify's out parameter, while a
 * hash or a mismatch does not. A global counter shows that each check runs exactly one
 * verification.
 */
#include "data/password.h"

#include <gtest/gtest.h>

namespace kelmora::test {
namespace {

// What a typed password matches, for every form a password can be stored
// in, and that every check costs exactly one Argon2id verification (the
// time of a check tells nothing about what is stored).
TEST(Password, VerifyMatchesExactlyAndAlwaysSpendsOneVerification) {
    // Hashed once and shared by the three hash cases, so the cases compare typed texts against the
    // same salted value.
    const QString hashed = password::hash(QStringLiteral("Secret 1"));
    struct Case {
        const char* what;
        QString stored;
        QString typed;
        bool matches;
        bool rehash;
    };
    const Case cases[] = {
        {"hash, right password", hashed, QStringLiteral("Secret 1"), true, false},
        {"hash, other letter case", hashed, QStringLiteral("secret 1"), false, false},
        {"hash, nothing typed", hashed, QString(), false, false},
        {"plain, equal", QStringLiteral("Plain4"), QStringLiteral("Plain4"), true, true},
        {"plain, other letter case", QStringLiteral("Plain4"), QStringLiteral("plain4"), false, false},
        {"plain, typed longer", QStringLiteral("Plain4"), QStringLiteral("Plain4 "), false, false},
        {"plain, typed shorter", QStringLiteral("Plain4"), QStringLiteral("Plain"), false, false},
        {"plain beyond ASCII", QStringLiteral("\u00F1and\u00FA"), QStringLiteral("\u00F1and\u00FA"), true,
         true},
        {"empty stored, nothing typed", QString(), QString(), false, false},
        {"empty stored, something typed", QString(), QStringLiteral("x"), false, false},
        {"null stored (no user)", QString(), QStringLiteral("Secret 1"), false, false},
        {"blank stored", QStringLiteral(" "), QStringLiteral(" "), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 before = password::verificationsRun();
        // Seeded with the opposite of the expected flag, so the check below only passes if verify
        // writes the flag on every path, including mismatches.
        bool rehash = !c.rehash;
        EXPECT_EQ(password::verify(c.stored, c.typed, &rehash), c.matches);
        EXPECT_EQ(rehash, c.rehash);
        // Holds for null and empty stored values too: a check with nothing to compare still spends
        // one verification.
        EXPECT_EQ(password::verificationsRun() - before, 1u);
    }
}

TEST(Password, HashesAreSaltedAndRecognised) {
    const QString a = password::hash(QStringLiteral("same"));
    const QString b = password::hash(QStringLiteral("same"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(password::isHash(a));
    EXPECT_TRUE(password::verify(b, QStringLiteral("same")));
    EXPECT_FALSE(password::isHash(QStringLiteral("same")));
}

} // namespace
} // namespace kelmora::test
