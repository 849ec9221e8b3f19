#pragma once

#include <QString>

namespace kelmora::password {

// Argon2id hash (libsodium's string form, "$argon2id$...") of a password.
// Throws std::runtime_error when the library cannot hash (out of memory).
QString hash(const QString& plain);

// True when the stored value is a hash this module wrote.
bool isHash(const QString& stored);

// Checks a typed password against the stored value. Whatever is stored,
// the check costs the same: exactly one Argon2id verification (against the
// stored hash, else against a hash nobody knows the password of) and one
// comparison of fixed-length digests, so its time tells neither which form
// a user's password is stored in nor its length, nor whether the user
// exists (pass an empty value for an unknown user).
// A stored value that is not a hash is an old plain-text password and must
// be equal exactly; `needsRehash` then tells the caller to store a hash.
// An empty stored value (no password, or no user) never matches.
bool verify(const QString& stored, const QString& plain, bool* needsRehash = nullptr);

// How many Argon2id verifications verify() has run in this process.
quint64 verificationsRun();

} // namespace kelmora::password
