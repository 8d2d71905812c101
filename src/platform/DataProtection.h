#pragma once
// Per-user protection of small secrets (the saved password): data protected here unprotects only
// for the same user with the same key. The key is 32 random bytes in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config, then "quillfen/userdata.key", mode 0600, created on
// the first protection); the data is sealed with XChaCha20-Poly1305 and a fresh random nonce,
// so it cannot be read or changed unnoticed without the key.
#include <QByteArray>
#include <QString>

// The key file of the current user.
QString UserDataKeyFileName();

// Seals plain; false when the key cannot be read or created.
bool ProtectUserData(const QByteArray& plain, QByteArray& sealed);
// Opens what ProtectUserData sealed; false for data sealed with another key, changed data, data
// of another form, or when there is no key.
bool UnprotectUserData(const QByteArray& sealed, QByteArray& plain);
