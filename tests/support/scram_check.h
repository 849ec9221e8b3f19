#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kelmora::test {

// True when `verifier` (a stored "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>")
// is the SCRAM-SHA-256 verifier of `password`: a server holding it lets
// that password sign in, and no other. Computed here as the server does
// (for passwords that SASLprep leaves unchanged, such as printable ASCII).
bool scramVerifierMatches(const QString& verifier, const QString& password);

// The stored password of a role ("" when it has none), read as the
// cluster's superuser on `superuser`.
QString storedRoleSecret(QSqlDatabase& superuser, const QString& role);

} // namespace kelmora::test
