#pragma once
// Ed25519 detached signatures over whole update packages (libsodium). Key files hold the key in
// hexadecimal text: the public key in "update_sign.pub", the secret key (mode 0600) in
// "update_sign.key". A signature file holds the 64 raw signature bytes.
#include <QByteArray>
#include <QString>

inline constexpr int kSignPublicKeyBytes = 32;
inline constexpr int kSignSecretKeyBytes = 64;
inline constexpr int kSignatureBytes = 64;

inline const QString kPublicKeyFileName = QStringLiteral("update_sign.pub");
inline const QString kSecretKeyFileName = QStringLiteral("update_sign.key");

// A fresh key pair.
void GenerateSigningKeyPair(QByteArray& publicKey, QByteArray& secretKey);
// Writes a fresh key pair into folder (created when missing); refuses to overwrite an existing
// key file. False with a reason in error on failure.
bool WriteSigningKeyPair(const QString& folder, QString& error);

// The key in a key file of hexadecimal text; empty when the file cannot be read or does not hold
// a key of that many bytes.
QByteArray ReadKeyFile(const QString& path, int keyBytes);
// A key from hexadecimal text; empty unless it is exactly keyBytes long.
QByteArray KeyFromHex(const QByteArray& hex, int keyBytes);

QByteArray SignDetached(const QByteArray& message, const QByteArray& secretKey);
bool VerifyDetached(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
