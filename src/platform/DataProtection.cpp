/*
 * Seals small byte strings with a per-user key file and opens them again. Both directions
 * initialise libsodium, load the key through ReadKey into a Key that wipes itself, and work on one
 * buffer laid out as magic, nonce, cipher text and tag. Only sealing may create a key, and only
 * when none exists. The caller's output is assigned after everything has succeeded, so a failed
 * call leaves it as it was.
 */
#include "platform/DataProtection.h"
#include "platform/WholeTransfers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sealed form: the magic, the nonce, then the cipher text with its tag.
constexpr char kMagic[] = "QFP1";
// Leaves out the terminating zero of kMagic.
constexpr size_t kMagicSize = 4;
constexpr size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

// Wiped when it goes out of scope.
struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

QString ConfigFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Only an absolute path is a valid XDG base folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quillfen");
}

// Missing means that open reported ENOENT and is the one state that permits creating a key. Any
// other failure is Bad, so an existing but unusable key file is never replaced, which would make
// data sealed with it unreadable.
enum class KeyState { Read, Missing, Bad };

KeyState ReadKey(const QByteArray& path, Key& key)
{
    // Not blocking: a pipe in the key's place must not hold the program.
    const int fd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyState::Missing : KeyState::Bad;
    // The checks use the open descriptor, so they apply to the very file that is read, even if the
    // path changes meanwhile.
    struct stat info { };
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
              && info.st_size == static_cast<off_t>(kKeySize);
    // Keep the key the user's alone, also when someone loosened its mode.
    if (ok && (info.st_mode & 077) != 0)
        ok = fchmod(fd, 0600) == 0;
    ok = ok && ReadWhole(fd, key.bytes.data(), kKeySize);
    close(fd);
    return ok ? KeyState::Read : KeyState::Bad;
}

// Writes a new key under a temporary name and links it into place, so that two processes
// creating it at once end up with the same key.
bool CreateKey(const QByteArray& path, Key& key)
{
    const QString folder = ConfigFolder();
    // Makes the parent folders only; the last one is left to mkdir, which creates it with mode
    // 0700.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray folderBytes = QFile::encodeName(folder);
    if (mkdir(folderBytes.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    QByteArray temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    randombytes_buf(key.bytes.data(), kKeySize);
    // The key must be complete and flushed before link gives it its final name, since other
    // processes may read it from then on.
    const bool written = fchmod(fd, 0600) == 0 && WriteWhole(fd, key.bytes.data(), kKeySize) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // Unlike rename, link fails when the target exists, so a key already in place survives.
    const bool linked = written && closed && link(temp.constData(), path.constData()) == 0;
    // Saved here because unlink may change errno.
    const int linkError = errno;
    unlink(temp.constData());
    if (linked)
        return true;
    // Another process was first: its key replaces the random bytes generated here.
    if (written && closed && linkError == EEXIST)
        return ReadKey(path, key) == KeyState::Read;
    return false;
}

bool SodiumReady()
{
    return sodium_init() >= 0;
}

} // namespace

QString UserDataKeyFileName()
{
    return ConfigFolder() + QStringLiteral("/userdata.key");
}

bool ProtectUserData(const QByteArray& plain, QByteArray& sealed)
{
    if (!SodiumReady())
        return false;
    const QByteArray path = QFile::encodeName(UserDataKeyFileName());
    Key key;
    const KeyState state = ReadKey(path, key);
    if (state == KeyState::Bad || (state == KeyState::Missing && !CreateKey(path, key)))
        return false;

    // For 10 plain bytes this is 4 + 24 + 10 + 16 = 54.
    QByteArray out(static_cast<qsizetype>(kMagicSize + kNonceSize + plain.size() + kTagSize), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    memcpy(bytes, kMagic, kMagicSize);
    unsigned char* nonce = bytes + kMagicSize;
    randombytes_buf(nonce, kNonceSize);
    unsigned long long cipherSize = 0;
    // The magic goes in as additional data: it stays readable, but the tag covers it.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kNonceSize, &cipherSize, reinterpret_cast<const unsigned char*>(plain.constData()),
        static_cast<unsigned long long>(plain.size()), bytes, kMagicSize, nullptr, nonce, key.bytes.data());
    sealed = out;
    return true;
}

bool UnprotectUserData(const QByteArray& sealed, QByteArray& plain)
{
    if (!SodiumReady())
        return false;
    // The length check also keeps the subtractions below from wrapping around. Sealed empty data
    // has exactly 44 bytes and passes.
    if (static_cast<size_t>(sealed.size()) < kMagicSize + kNonceSize + kTagSize || !sealed.startsWith(kMagic))
        return false;
    Key key;
    if (ReadKey(QFile::encodeName(UserDataKeyFileName()), key) != KeyState::Read)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    const unsigned char* nonce = bytes + kMagicSize;
    const unsigned char* cipher = nonce + kNonceSize;
    // Still includes the tag: 54 sealed bytes give 26 here and 10 plain bytes.
    const size_t cipherSize = static_cast<size_t>(sealed.size()) - kMagicSize - kNonceSize;
    QByteArray out(static_cast<qsizetype>(cipherSize - kTagSize), '\0');
    unsigned long long plainSize = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(out.data()), &plainSize, nullptr,
                                                   cipher, cipherSize, bytes, kMagicSize, nonce, key.bytes.data())
        != 0)
        return false;
    plain = out;
    return true;
}
