#pragma once

#include <QString>

namespace kelmora::password {

// Argon2id hash (libsodium's string form, "$argon2id$...") of a password.
// Throws std::runtime_error when the library cannot hash (out of memory).
QString hash(const QString& plain);

// True when the stored value is a hash this module wrote.
bool isHash(const QString& stored);

// Checks a typed password against the stored value in constant time.
// A stored value that is not a hash is an old plain-text password and is
// compared exactly; `needsRehash` then tells the caller to store a hash.
bool verify(const QString& stored, const QString& plain, bool* needsRehash = nullptr);

} // namespace kelmora::password
