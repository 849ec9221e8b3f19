/*
 * Checks that a stored PostgreSQL SCRAM-SHA-256 verifier belongs to a given password by
 * recomputing its keys from the salt and iteration count, and reads a role's stored secret from
 * pg_authid.
 */
#include "tests/support/scram_check.h"

#include "tests/support/test_database.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>

namespace kelmora::test {

namespace {

// The key comes first here, while QMessageAuthenticationCode::hash takes the message first.
QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// PBKDF2-HMAC-SHA-256 with one block: what SCRAM calls Hi().
QByteArray hi(const QByteArray& password, const QByteArray& salt, int iterations) {
    // The salt is followed by the big-endian block index 1; one block suffices because a SHA-256
    // output is as long as the key wanted.
    QByteArray u = hmac(password, salt + QByteArray("\0\0\0\1", 4));
    QByteArray result = u;
    // Each round hashes the previous U and XORs it into the result, so 4096 iterations cost 4096
    // HMACs.
    for (int i = 1; i < iterations; ++i) {
        u = hmac(password, u);
        for (int b = 0; b < result.size(); ++b)
            result[b] = char(result[b] ^ u[b]);
    }
    return result;
}

} // namespace

bool scramVerifierMatches(const QString& verifier, const QString& password) {
    // SCRAM-SHA-256$4096:salt$StoredKey:ServerKey
    const QStringList parts = verifier.split(QLatin1Char('$'));
    if (parts.size() != 3 || parts[0] != QLatin1String("SCRAM-SHA-256"))
        return false;
    const QStringList cost = parts[1].split(QLatin1Char(':'));
    const QStringList keys = parts[2].split(QLatin1Char(':'));
    if (cost.size() != 2 || keys.size() != 2)
        return false;
    bool ok = false;
    const int iterations = cost[0].toInt(&ok);
    // Zero or a non-number is refused, since hi would otherwise still return the first round.
    if (!ok || iterations < 1)
        return false;
    const QByteArray salted = hi(password.toUtf8(), QByteArray::fromBase64(cost[1].toLatin1()), iterations);
    const QByteArray storedKey =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    return storedKey.toBase64() == keys[0].toLatin1() && serverKey.toBase64() == keys[1].toLatin1();
}

// Both "no password" and "no such role" give "".
QString storedRoleSecret(QSqlDatabase& superuser, const QString& role) {
    return execScalar(superuser,
                      QStringLiteral("SELECT COALESCE(rolpassword, '') FROM pg_authid WHERE rolname = ?"),
                      {role})
        .toString();
}

} // namespace kelmora::test
