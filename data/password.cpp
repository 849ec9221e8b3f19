#include "data/password.h"

#include <sodium.h>

#include <stdexcept>

namespace kelmora::password {

namespace {
void ensureInit() {
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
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
    if (isHash(stored)) {
        const QByteArray h = stored.toLatin1();
        const bool ok = crypto_pwhash_str_verify(h.constData(), typed.constData(),
                                                 static_cast<unsigned long long>(typed.size())) == 0;
        if (ok && needsRehash)
            *needsRehash = crypto_pwhash_str_needs_rehash(h.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
        return ok;
    }
    const QByteArray legacy = stored.toUtf8();
    if (legacy.size() != typed.size())
        return false;
    const bool ok =
        legacy.isEmpty() || sodium_memcmp(legacy.constData(), typed.constData(), legacy.size()) == 0;
    if (ok && needsRehash)
        *needsRehash = true;
    return ok;
}

} // namespace kelmora::password
