// The package trailer, the staging paths, the queue file and the signatures.
#include "UpdateFixtures.h"
#include "platform/CodePage.h"
#include "update/PackageSigning.h"
#include "update/PackageVersion.h"
#include "update/UpdateKey.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"
#include "util/AsciiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Yields the four length bytes of a trailer, lowest first: 3 becomes 03 00 00 00. The cast to
// quint32 comes before the shift so that a negative length has a defined bit pattern; -1 becomes
// four FF bytes.
QByteArray LittleEndian(qint32 value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((static_cast<quint32>(value) >> shift) & 0xFF));
    return bytes;
}

// A package ends with version text, four length bytes and then these 29 bytes. The cases below
// depend on that count: left(28) is one byte too short to hold the marker, and 29 other bytes are
// just long enough to be compared with it.
const QByteArray kMarker = QByteArrayLiteral("kernel32.dll GetModuleHandleA");

} // namespace

TEST(PackageVersion, ReadsTheTrailer)
{
    struct Case {
        const char* name;
        QByteArray package;
        QString version;
    };
    // The reader works backwards from the end: marker, length, then as many bytes as the length
    // says. In "xx1.0" with length 3 the version is "1.0" and "xx" belongs to the archive. A file
    // long enough for the marker but without it yields the text "E" instead of an exception, so
    // callers have to expect that value as well.
    const std::vector<Case> cases = {
        {"archive and version", QByteArrayLiteral("7z archive bytes") + BuildPackageTrailer(QStringLiteral("1.0.4.2")),
         QStringLiteral("1.0.4.2")},
        {"marker in another case", QByteArrayLiteral("xx1.0") + LittleEndian(3) + kMarker.toUpper(),
         QStringLiteral("1.0")},
        {"version fills everything before the length", QByteArrayLiteral("2.0") + LittleEndian(3) + kMarker,
         QStringLiteral("2.0")},
        {"empty version", LittleEndian(0) + kMarker, QString()},
        {"code-page version text", QByteArrayLiteral("arc") + BuildPackageTrailer(QStringLiteral("版本1")),
         QStringLiteral("版本1")},
        {"no marker", QByteArrayLiteral("a 7z archive without any trailer at all"), QStringLiteral("E")},
        {"exactly 29 bytes without marker", QByteArray(29, 'k'), QStringLiteral("E")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PackageVersionFromBytes(c.package), c.version);
    }
}

TEST(PackageVersion, TrailerReachingBeforeTheStartIsAnError)
{
    // Here the trailer cannot be cut out at all, so the reader throws instead of returning "E".
    // Files below 29 bytes cannot hold the marker, and 29 to 32 bytes ending in it leave no room
    // for the length. With "1.0" and length 4 the version would begin one byte before the file.
    // For 0x7FFFFFFF, adding the 33 bytes of length and marker would overflow a 32-bit int, so the
    // bounds check has to hold for that value too.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"shorter than the marker", kMarker.left(28)},
        {"marker alone", kMarker},
        {"marker and 3 bytes", QByteArrayLiteral("abc") + kMarker},
        {"negative length", QByteArrayLiteral("archive") + LittleEndian(-1) + kMarker},
        {"length larger than what precedes", QByteArrayLiteral("1.0") + LittleEndian(4) + kMarker},
        {"huge length", QByteArrayLiteral("1.0") + LittleEndian(0x7FFFFFFF) + kMarker},
    };
    for (const auto& [name, package] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(PackageVersionFromBytes(package), EPackageError);
    }
    // A file that cannot be opened raises the same exception type as a malformed trailer, so one
    // handler covers both.
    EXPECT_THROW(ReadPackageVersion(QStringLiteral("/nonexistent/client.tmp")), EPackageError);
}

TEST(PackageVersion, ComparesIgnoringAsciiCaseOnly)
{
    // Two null strings count as equal. Only A to Z are folded: "Ä" and "ä" stay different, and a
    // trailing line end is compared like any other text instead of being trimmed.
    EXPECT_TRUE(SameAsciiText(QString(), QString()));
    EXPECT_TRUE(SameAsciiText(QStringLiteral("1.0.0.1a"), QStringLiteral("1.0.0.1A")));
    EXPECT_FALSE(SameAsciiText(QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.1\r\n")));
    EXPECT_FALSE(SameAsciiText(QStringLiteral("1.0.0.1"), QString()));
    EXPECT_FALSE(SameAsciiText(QStringLiteral("Ä"), QStringLiteral("ä")));
}

TEST(UpdatePaths, RelativeToTheBaseFolder)
{
    struct Case {
        const char* item;
        const char* base;
        const char* rel;       // RelativeToBase
        const char* contained; // ContainedRelativePath of rel; empty: skipped
    };
    // An item outside the base gets one "../" for each folder of the base that it does not share:
    // "a/c/x.dat" against "a/b/" shares "a/", climbs out of "b" and becomes "../c/x.dat". Such
    // climbing paths, and absolute ones, come out of ContainedRelativePath empty. Dots that stay
    // inside are resolved, so "a/./b/../c.txt" becomes "a/c.txt".
    const Case cases[] = {
        {"client/Quillfen搜索.EXE", "client/", "Quillfen搜索.EXE", "Quillfen搜索.EXE"},
        {"client/data/a.png", "client/", "data/a.png", "data/a.png"},
        {"client/TWAU.exe", "client/", "TWAU.exe", "TWAU.exe"},
        {"a/b/x.dat", "a/b/", "x.dat", "x.dat"},
        {"other/x.dat", "client/", "../other/x.dat", ""},
        {"a/c/x.dat", "a/b/", "../c/x.dat", ""},
        {"top.txt", "client/", "../top.txt", ""},
        {"data/a.png", "", "data/a.png", "data/a.png"},
        {"../../evil", "", "../../evil", ""},
        {"client/../../evil", "client/", "../../evil", ""},
        {"/etc/evil", "", "/etc/evil", ""},
        {"a/./b/../c.txt", "", "a/./b/../c.txt", "a/c.txt"},
        {"a\\..\\..\\x", "", "a\\..\\..\\x", "a\\..\\..\\x"}, // a backslash is part of a name here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The containment check has to run on the result of RelativeToBase, which does not resolve
        // dots: "client/../../evil" merely loses its "client/" and still climbs by two folders
        // afterwards.
        const QString rel = RelativeToBase(QString::fromUtf8(c.item), QString::fromUtf8(c.base));
        EXPECT_EQ(rel, QString::fromUtf8(c.rel));
        EXPECT_EQ(ContainedRelativePath(rel), QString::fromUtf8(c.contained));
    }
    // The folder keeps its closing slash, so folder plus file name gives the item path again, and
    // the folder has the form that RelativeToBase takes as a base. An item at the top level has an
    // empty folder.
    EXPECT_EQ(ArchiveFolder(QStringLiteral("client/data/a.png")), QStringLiteral("client/data/"));
    EXPECT_EQ(ArchiveFolder(QStringLiteral("a.png")), QString());
    EXPECT_EQ(ArchiveFileName(QStringLiteral("client/data/a.png")), QStringLiteral("a.png"));
    // A path that resolves to the base folder itself names no file, so it is turned down with the
    // same empty result as one that climbs out.
    EXPECT_EQ(ContainedRelativePath(QStringLiteral("data/..")), QString());
    EXPECT_EQ(ContainedRelativePath(QStringLiteral(".")), QString());
}

TEST(PackageVersion, NewerMeansLaterInNumericOrder)
{
    struct Case {
        const char* candidate;
        const char* running;
        bool newer;
    };
    const std::vector<Case> cases = {
        {"1.0.0.2", "1.0.0.1", true},
        {"1.0.0.10", "1.0.0.9", true}, // numbers, not text: "10" < "9" as text
        {"2.0.0.0", "1.65535.65535.65535", true},
        {"1.0.1.0", "1.0.0.99", true},
        {"01.0.0.2", "1.0.0.1", true},
        {"1.0.0.1", "1.0.0.1", false},
        {"1.0.0.1", "1.0.0.2", false},
        {"1.0.0.9", "1.0.0.10", false},
        {"0.9.9.9", "1.0.0.0", false},
        {"1.0.0.3", "", true}, // no running version: any version is newer
        {"", "", false},
        {"1.0.0.2\r\n", "1.0.0.1", false},
        {" 1.0.0.2", "1.0.0.1", false},
        {"1.0.2", "1.0.1", false},
        {"1.0.0.0.2", "1.0.0.1", false},
        {"1.0.0.x", "1.0.0.1", false},
        {"1.0.0.-2", "1.0.0.1", false},
        {"1.0.0.65536", "1.0.0.1", false},
        {"1..0.2", "1.0.0.1", false},
        {"1.0.0.2", "E", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.running);
        EXPECT_EQ(IsNewerVersion(QString::fromLatin1(c.candidate), QString::fromLatin1(c.running)), c.newer);
    }
    EXPECT_EQ(ParseVersionText(QStringLiteral("1.0.4.2")), (std::array<uint16_t, 4>{1, 0, 4, 2}));
}

TEST(UpdateQueue, AppendsWithoutLineEnds)
{
    QTemporaryDir dir;
    const QString queue = dir.filePath(QStringLiteral("_TWQ.txt"));
    // The line end stands between two entries and not after the last one, which the exact
    // comparison below pins down.
    WriteUpdateQueue(queue, FormatUpdateQueue({QStringLiteral("/app/TW_tmp/tmp/Quillfen搜索.EXE"),
                                               QStringLiteral("/app/TW_tmp/tmp/data/a.png")}));
    EXPECT_EQ(ReadFile(queue),
              QStringLiteral("/app/TW_tmp/tmp/Quillfen搜索.EXE\r\n/app/TW_tmp/tmp/data/a.png").toUtf8());
    // With no line end after the last entry, a second write continues that entry: "a.png" and
    // "more" join to "a.pngmore", and the queue still parses as two entries, not three.
    WriteUpdateQueue(queue, QByteArrayLiteral("more"));
    EXPECT_TRUE(ReadFile(queue).endsWith("a.pngmore"));
    EXPECT_EQ(ParseUpdateQueue(ReadFile(queue)).size(), 2);

    // Writing reports no failure to the caller and does not create missing folders, so whoever
    // needs the queue has to look at the file itself.
    WriteUpdateQueue(dir.filePath(QStringLiteral("no/such/folder/_TWQ.txt")), QByteArrayLiteral("x")); // swallowed
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));

    // A link planted where the queue goes is not followed.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(WriteFile(victim, "keep"));
    const QString link = dir.filePath(QStringLiteral("link_TWQ.txt"));
    ASSERT_TRUE(QFile::link(victim, link));
    WriteUpdateQueue(link, QByteArrayLiteral("x"));
    EXPECT_EQ(ReadFile(victim), QByteArrayLiteral("keep"));
    QByteArray text;
    QString why;
    // A link is reported as Refused and not as Missing, although its target is an ordinary file of
    // the same user.
    EXPECT_EQ(ReadUpdateQueueFile(link, text, why), TQueueRead::Refused);

    // No entries give no bytes at all, not a lone line end.
    EXPECT_EQ(FormatUpdateQueue({}), QByteArray());
}

// Only a plain file of this user is a queue: a pipe is neither waited on nor written, and
// another user's file is neither read nor extended.
TEST(UpdateQueue, ReadsAndExtendsOnlyAPlainFileOfItsUser)
{
    QTemporaryDir dir;
    QByteArray text;
    QString why;
    const QString missing = dir.filePath(QStringLiteral("missing_TWQ.txt"));
    // Missing is kept apart from Refused, so a caller can tell an absent queue from one that must
    // not be used.
    EXPECT_EQ(ReadUpdateQueueFile(missing, text, why), TQueueRead::Missing);

    const QString own = dir.filePath(QStringLiteral("_TWQ.txt"));
    WriteUpdateQueue(own, QByteArrayLiteral("/app/TW_tmp/tmp/a"));
    EXPECT_EQ(ReadUpdateQueueFile(own, text, why), TQueueRead::Read);
    EXPECT_EQ(text, QByteArrayLiteral("/app/TW_tmp/tmp/a"));

    const QString pipe = dir.filePath(QStringLiteral("pipe_TWQ.txt"));
    // The pipe belongs to this user and has mode 0600, so neither owner nor permissions can be the
    // cause of the refusal; only the file type is left.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    WriteUpdateQueue(pipe, QByteArrayLiteral("x")); // no reader: would block without O_NONBLOCK
    EXPECT_EQ(ReadUpdateQueueFile(pipe, text, why), TQueueRead::Refused);
    EXPECT_EQ(why, QStringLiteral("not a plain file"));

    // The checks above need no privileges and have already run by now. GTEST_SKIP leaves the
    // function, so what follows runs as root only.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const QString foreign = dir.filePath(QStringLiteral("foreign_TWQ.txt"));
    ASSERT_TRUE(WriteFile(foreign, "/app/TW_tmp/tmp/evil"));
    // The content is written before the file is given away. Root may read and write it whatever
    // its mode, so the refusals below can only come from the owner check.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_EQ(ReadUpdateQueueFile(foreign, text, why), TQueueRead::Refused);
    EXPECT_EQ(why, QStringLiteral("owned by another user"));
    // The same variable received the content of the user's own queue earlier; being empty here
    // shows that a refused read leaves no old entries behind for the caller to act on.
    EXPECT_TRUE(text.isEmpty());
    WriteUpdateQueue(foreign, QByteArrayLiteral("more"));
    EXPECT_EQ(ReadFile(foreign), QByteArrayLiteral("/app/TW_tmp/tmp/evil"));
}

TEST(PackageSigning, SignsAndChecksWholeFiles)
{
    const TTestKeys keys;
    const TTestKeys otherKeys;
    // The signature is made over the package with its trailer, so it covers the version text as
    // well as the archive bytes.
    const QByteArray package = QByteArrayLiteral("package bytes") + BuildPackageTrailer(QStringLiteral("1.0.0.2"));
    const QByteArray signature = keys.Sign(package);
    EXPECT_EQ(signature.size(), kSignatureBytes);
    EXPECT_TRUE(VerifyDetached(package, signature, keys.publicKey));
    EXPECT_FALSE(VerifyDetached(package, signature, otherKeys.publicKey));
    // One appended byte is enough to break the signature.
    EXPECT_FALSE(VerifyDetached(package + "x", signature, keys.publicKey));
    // A cut or empty signature and an empty key have the wrong size. They give a plain false, so
    // callers need no size check of their own before verifying.
    EXPECT_FALSE(VerifyDetached(package, signature.left(63), keys.publicKey));
    EXPECT_FALSE(VerifyDetached(package, QByteArray(), keys.publicKey));
    EXPECT_FALSE(VerifyDetached(package, signature, QByteArray()));
}

TEST(PackageSigning, KeyFilesAreWrittenOnceAndReadBack)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("keys"));
    QString error;
    // The "keys" folder does not exist yet; writing the pair creates it.
    ASSERT_TRUE(WriteSigningKeyPair(folder, error)) << error.toStdString();
    const QByteArray publicKey = ReadKeyFile(QDir(folder).filePath(kPublicKeyFileName), kSignPublicKeyBytes);
    const QByteArray secretKey = ReadKeyFile(QDir(folder).filePath(kSecretKeyFileName), kSignSecretKeyBytes);
    ASSERT_EQ(publicKey.size(), kSignPublicKeyBytes);
    ASSERT_EQ(secretKey.size(), kSignSecretKeyBytes);
    // Signing with one file's key and verifying with the other's shows that the two belong
    // together, which their sizes alone would not.
    EXPECT_TRUE(VerifyDetached("x", SignDetached("x", secretKey), publicKey));
    // The mask keeps just the read bits of group and others; zero means that neither can read the
    // secret key.
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(kSecretKeyFileName)).permissions()
                  & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              0);

    EXPECT_FALSE(WriteSigningKeyPair(folder, error)); // never replaces a key pair
    // After the refused second call the old key must still be there unchanged, since packages
    // signed with its partner could not be verified otherwise.
    EXPECT_EQ(ReadKeyFile(QDir(folder).filePath(kPublicKeyFileName), kSignPublicKeyBytes), publicKey);
    // A key of another length than the one asked for reads as empty, so mixing up the two files is
    // noticed at once.
    EXPECT_TRUE(ReadKeyFile(QDir(folder).filePath(kPublicKeyFileName), kSignSecretKeyBytes).isEmpty());
    // The text has 64 characters, but two are not hex digits. QByteArray::fromHex() skips such
    // characters and would return 31 bytes, so KeyFromHex has to turn the text down as a whole.
    EXPECT_TRUE(KeyFromHex("zz" + QByteArray(62, '0'), kSignPublicKeyBytes).isEmpty());
}

TEST(PackageSigning, CompiledInKeyIsTheGivenOrTheDevelopmentKey)
{
    // The build passes the key as a hex string literal, empty when none was given. With a given
    // key the development key plays no part, hence the early return.
    const QByteArray given = QByteArrayLiteral(QF_TEST_GIVEN_PUBLIC_KEY);
    if (!given.isEmpty()) {
        EXPECT_EQ(UpdatePublicKey(), QByteArray::fromHex(given));
        return;
    }
    const QString devKey = QStringLiteral(QF_TEST_DEV_KEY_DIR "/") + kPublicKeyFileName;
    EXPECT_EQ(UpdatePublicKey(), ReadKeyFile(devKey, kSignPublicKeyBytes));
    // ReadKeyFile returns an empty array on failure, and two empty arrays would pass the
    // comparison above; the size check rules that out.
    EXPECT_EQ(UpdatePublicKey().size(), kSignPublicKeyBytes);
}
