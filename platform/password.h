#pragma once
// Passwords of the user list are never stored as they are typed: the database holds a salted,
// deliberately slow hash (libsodium's Argon2id string form), checked at login.

#include <QString>

namespace vodrel {

// The hash string of `password` (crypto_pwhash_str, interactive limits). Raises Exception when
// the library cannot make one (out of memory).
QString HashPassword(const QString& password);

// True when `password` is the one `hash` was made from; false for a wrong password and for a
// text that is not such a hash (the empty text included).
bool VerifyPassword(const QString& hash, const QString& password);

}  // namespace vodrel
