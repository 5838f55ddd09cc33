/*
 * Wraps libsodium's password-hash string calls; the library is started once per process, and a
 * failed start makes every later call raise.
 */
#include "platform/password.h"

#include <sodium.h>

#include "platform/errors.h"

namespace vodrel {

namespace {

void InitSodium() {
    // sodium_init gives 1 when the library is already started, so only a negative result is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw Exception(QStringLiteral("The password library cannot start"));
    }
}

}  // namespace

QString HashPassword(const QString& password) {
    InitSodium();
    const QByteArray secret = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, secret.constData(), secret.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw Exception(QStringLiteral("Unable to hash the password (out of memory)"));
    }
    return QString::fromLatin1(hash);
}

bool VerifyPassword(const QString& hash, const QString& password) {
    InitSodium();
    // A hash string is short printable ASCII; anything else cannot be one.
    const QByteArray stored = hash.toUtf8();
    // A byte count that differs from the UTF-16 length means a non-ASCII character; STRBYTES bytes
    // or more leave no room for the terminator.
    if (stored.isEmpty() || stored.size() >= qsizetype(crypto_pwhash_STRBYTES) ||
        stored.size() != hash.size() || stored.contains('\0')) {
        return false;
    }
    const QByteArray secret = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), secret.constData(), secret.size()) == 0;
}

}  // namespace vodrel
