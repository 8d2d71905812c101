/*
 * Makes, stores and reads signing keys, and signs and checks messages with libsodium. Keys are raw
 * bytes in memory and hex text on disk: WriteSigningKeyPair writes them, and ReadKeyFile brings
 * them back through KeyFromHex. An unreadable or malformed key file gives an empty array, which
 * SignDetached refuses with an exception and VerifyDetached answers with false.
 */
#include "update/PackageSigning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <fcntl.h>
#include <sodium.h>
#include <stdexcept>
#include <unistd.h>

namespace {

void InitSodium()
{
    // sodium_init is safe to call repeatedly and from several threads.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

bool WriteNewFile(const QString& path, const QByteArray& bytes, int mode)
{
    // O_EXCL refuses an existing file, and the mode applies from creation on, so a file made with
    // 0600 is at no moment open to other users.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    // A short write counts as failure. close stands first in the test, so the descriptor is closed
    // even then.
    return (::close(fd) == 0) && ok;
}

} // namespace

void GenerateSigningKeyPair(QByteArray& publicKey, QByteArray& secretKey)
{
    InitSodium();
    // libsodium writes through bare pointers, so both arrays need their full size beforehand.
    publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
}

bool WriteSigningKeyPair(const QString& folder, QString& error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create folder %1").arg(folder);
        return false;
    }
    const QString pubPath = QDir(folder).filePath(kPublicKeyFileName);
    const QString keyPath = QDir(folder).filePath(kSecretKeyFileName);
    if (QFileInfo::exists(pubPath) || QFileInfo::exists(keyPath)) {
        error = QStringLiteral("a key pair already exists in %1").arg(folder);
        return false;
    }
    QByteArray publicKey, secretKey;
    GenerateSigningKeyPair(publicKey, secretKey);
    QByteArray secretHex = secretKey.toHex() + '\n';
    // When the secret key cannot be written, && skips the public one; a failure of either leads to
    // the removal below, so that no half pair stays.
    const bool ok = WriteNewFile(keyPath, secretHex, 0600) && WriteNewFile(pubPath, publicKey.toHex() + '\n', 0644);
    // The raw and the hex form of the secret are both overwritten, whether or not the files were
    // written.
    sodium_memzero(secretKey.data(), static_cast<size_t>(secretKey.size()));
    sodium_memzero(secretHex.data(), static_cast<size_t>(secretHex.size()));
    if (!ok) {
        QFile::remove(keyPath);
        QFile::remove(pubPath);
        error = QStringLiteral("cannot write the key files into %1").arg(folder);
    }
    return ok;
}

QByteArray KeyFromHex(const QByteArray& hex, int keyBytes)
{
    const QByteArray text = hex.trimmed();
    // For a 32-byte key exactly 64 characters must remain after trimming, so a closing line break
    // does no harm.
    if (text.size() != keyBytes * 2)
        return {};
    // fromHex skips characters that are not hex digits; without this check a mistyped key would
    // come out shorter instead of being refused.
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    return QByteArray::fromHex(text);
}

QByteArray ReadKeyFile(const QString& path, int keyBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The 16 spare bytes leave room for a line end: for a 32-byte key at most 80 bytes are read.
    return KeyFromHex(file.read(keyBytes * 2 + 16), keyBytes);
}

QByteArray SignDetached(const QByteArray& message, const QByteArray& secretKey)
{
    InitSodium();
    // crypto_sign_detached takes no key length and would read past the end of a shorter array.
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw std::invalid_argument("secret key of the wrong size");
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

bool VerifyDetached(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    InitSodium();
    // The library takes no lengths for these two either, so wrong sizes, an empty key included,
    // give false before it reads them.
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
           == 0;
}
