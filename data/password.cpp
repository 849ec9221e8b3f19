#include "data/password.h"

#include <sodium.h>

#include <array>
#include <atomic>
#include <stdexcept>

namespace kelmora::password {

namespace {

void ensureInit() {
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// A hash of 32 random bytes that were thrown away, with the limits hash()
// uses: verified against when there is no stored hash, so that every check
// spends the same time.
constexpr char kDecoyHash[] =
    "$argon2id$v=19$m=65536,t=2,p=1$F7oZh1BSmeyvsxO6f+gwCg$Q2qlH9Q9woBLQJ2pEjuI6xhp4EZ/1CsRx+aJm9dcHCg";

std::atomic<quint64> g_verifications{0};

using Digest = unsigned char[crypto_generichash_BYTES];

// A keyed digest (BLAKE2b, key drawn once per process) of a text: equal
// digests mean equal texts, and comparing them takes the same time
// whatever the texts' lengths.
void digest(const QByteArray& text, Digest out) {
    static const auto key = [] {
        std::array<unsigned char, crypto_generichash_KEYBYTES> k{};
        randombytes_buf(k.data(), k.size());
        return k;
    }();
    crypto_generichash(out, crypto_generichash_BYTES,
                       reinterpret_cast<const unsigned char*>(text.constData()),
                       static_cast<unsigned long long>(text.size()), key.data(), key.size());
}

} // namespace

QString hash(const QString& plain) {
    ensureInit();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("the password could not be hashed");
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verify(const QString& stored, const QString& plain, bool* needsRehash) {
    ensureInit();
    if (needsRehash)
        *needsRehash = false;
    const QByteArray typed = plain.toUtf8();
    const bool hashed = isHash(stored);

    // The one Argon2id verification of every check.
    const QByteArray verified = hashed ? stored.toLatin1() : QByteArray(kDecoyHash);
    ++g_verifications;
    const bool hashMatches = crypto_pwhash_str_verify(verified.constData(), typed.constData(),
                                                      static_cast<unsigned long long>(typed.size())) == 0;

    // The old plain-text form, compared by digests (computed every time).
    const QByteArray legacy = hashed ? QByteArray() : stored.toUtf8();
    Digest storedDigest;
    Digest typedDigest;
    digest(legacy, storedDigest);
    digest(typed, typedDigest);
    const bool legacyMatches = sodium_memcmp(storedDigest, typedDigest, sizeof storedDigest) == 0;

    if (hashed) {
        if (hashMatches && needsRehash)
            *needsRehash =
                crypto_pwhash_str_needs_rehash(verified.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                               crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
        return hashMatches;
    }
    const bool ok = legacyMatches && !legacy.isEmpty();
    if (ok && needsRehash)
        *needsRehash = true;
    return ok;
}

quint64 verificationsRun() {
    return g_verifications.load();
}

} // namespace kelmora::password
