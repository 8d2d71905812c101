// The maker's tool: keys, packages the client accepts, and the version a package carries.
#include "UpdateFixtures.h"
#include "support/ChildProgram.h"
#include "update/Init7z.h"
#include "update/PackageSigning.h"
#include "update/SevenZipArchive.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdatePaths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Output and errors are kept apart, so a test can compare the output byte for byte and show the
// errors only when a run fails.
struct TToolResult {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// A child that did not finish fails the expectation here, but the result is still returned, so the
// caller's own check of the exit code runs too.
TToolResult RunTool(const QStringList& args)
{
    const TChildProgramRun tool = RunChildProgram(QStringLiteral(QF_TEST_QFTOOL_PATH), args);
    EXPECT_TRUE(tool.finished);
    return {tool.exitCode, tool.output, tool.errors};
}

} // namespace

// Works through the tool in the maker's order: keygen once, pack with the secret key, then read
// the version back. The package is checked with the client's own functions for signatures and
// archives, not with the tool itself.
TEST(PackTool, KeygenPackAndPkgversion)
{
    QTemporaryDir root;
    const QString keys = root.filePath(QStringLiteral("keys"));
    ASSERT_EQ(RunTool({QStringLiteral("keygen"), keys}).exitCode, 0);
    EXPECT_EQ(RunTool({QStringLiteral("keygen"), keys}).exitCode, 1); // never replaces a key pair
    // Read after the refused second keygen, so the signature checks below also show that the
    // public and secret key files still belong together.
    const QByteArray publicKey = ReadKeyFile(QDir(keys).filePath(kPublicKeyFileName), kSignPublicKeyBytes);
    ASSERT_EQ(publicKey.size(), kSignPublicKeyBytes);

    const QString source = root.filePath(QStringLiteral("release"));
    QDir().mkpath(source + QStringLiteral("/client/data"));
    ASSERT_TRUE(WriteFile(source + QStringLiteral("/client/Quillfen搜索.EXE"), "new client"));
    ASSERT_TRUE(WriteFile(source + QStringLiteral("/client/data/a.png"), "picture"));
    ASSERT_TRUE(WriteFile(source + QStringLiteral("/client/-odd name"), "odd")); // reaches 7z as a name, not an option

    // An empty password stands for leaving --password out; the package must then open with
    // kArchivePassword. Both rounds write to the same path, so the second pack has to replace the
    // first package and its signature.
    for (const QString& password : {QString(), QStringLiteral("maker's own")}) {
        SCOPED_TRACE(password.toStdString());
        const QString package = root.filePath(QStringLiteral("Client0.twp"));
        QStringList args{QStringLiteral("pack"),    source,
                         QStringLiteral("2.0.0.1"), package,
                         QStringLiteral("--key"),   QDir(keys).filePath(kSecretKeyFileName)};
        if (!password.isEmpty())
            args << QStringLiteral("--password") << password;
        const TToolResult packed = RunTool(args);
        ASSERT_EQ(packed.exitCode, 0) << packed.err.toStdString();
        // The signature covers the package file as a whole, exactly as it lies on disk, and sits
        // beside it under the same name with ".sig" added.
        EXPECT_TRUE(VerifyDetached(ReadFile(package), ReadFile(package + QStringLiteral(".sig")), publicKey));

        const TToolResult version = RunTool({QStringLiteral("pkgversion"), package});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.out, QByteArrayLiteral("2.0.0.1\n"));

        // Opens the finished package, not a bare archive, so the version it carries must not keep
        // the archive from being read.
        T7zArchive archive(SystemLibraryPath());
        archive.Open(package, password.isEmpty() ? kArchivePassword : password);
        QStringList paths;
        for (uint32_t i = 0; i < archive.ItemCount(); ++i)
            paths.append(archive.ItemPath(i));
        // Sorting makes the check independent of the archive's item order. It goes by character
        // code, so within "client/" the order is "-odd name", "Quillfen搜索.EXE", "data": '-' is
        // 0x2D, 'Q' 0x51 and 'd' 0x64.
        paths.sort();
        EXPECT_EQ(paths, (QStringList{QStringLiteral("client"), QStringLiteral("client/-odd name"),
                                      QStringLiteral("client/Quillfen搜索.EXE"), QStringLiteral("client/data"),
                                      QStringLiteral("client/data/a.png")}));
    }

    // Errors are clear and leave nothing half-written.
    const QString missing = root.filePath(QStringLiteral("none.twp"));
    EXPECT_EQ(RunTool({QStringLiteral("pack"), source, QStringLiteral("1"), missing}).exitCode, 1); // no key
    EXPECT_EQ(RunTool({QStringLiteral("pack"), source, QStringLiteral("1"), missing, QStringLiteral("--key"),
                       QDir(keys).filePath(kPublicKeyFileName)})
                  .exitCode,
              1); // a public key cannot sign
    EXPECT_EQ(RunTool({QStringLiteral("pack"), root.filePath(QStringLiteral("absent")), QStringLiteral("1"), missing,
                       QStringLiteral("--key"), QDir(keys).filePath(kSecretKeyFileName)})
                  .exitCode,
              1);
    // The three failed pack runs above all named this path as their output, so one check covers
    // them together.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // The key file serves here as a file that is long enough but holds no version: the tool prints
    // "E" and still exits with 0. The five-byte file below is too short to be looked at in that
    // way and gives exit code 1.
    const TToolResult tooShort = RunTool({QStringLiteral("pkgversion"), QDir(keys).filePath(kPublicKeyFileName)});
    EXPECT_EQ(tooShort.exitCode, 0); // 65 bytes without marker
    EXPECT_EQ(tooShort.out, QByteArrayLiteral("E\n"));
    ASSERT_TRUE(WriteFile(root.filePath(QStringLiteral("short")), "short"));
    EXPECT_EQ(RunTool({QStringLiteral("pkgversion"), root.filePath(QStringLiteral("short"))}).exitCode, 1);
}

// A package made with the tool goes through the client's whole second run.
TEST(PackTool, ClientInstallsWhatTheToolPacks)
{
    QTemporaryDir root;
    const QString keys = root.filePath(QStringLiteral("keys"));
    ASSERT_EQ(RunTool({QStringLiteral("keygen"), keys}).exitCode, 0);
    const QString source = root.filePath(QStringLiteral("release"));
    QDir().mkpath(source + QStringLiteral("/client/data"));
    WriteFile(source + QStringLiteral("/client/Quillfen搜索.EXE"), "new client");
    WriteFile(source + QStringLiteral("/client/data/a.png"), "picture");
    WriteFile(source + QStringLiteral("/client/TWAU.exe"), "new updater");
    const QString package = root.filePath(QStringLiteral("Client0.twp"));
    ASSERT_EQ(RunTool({QStringLiteral("pack"), source, QStringLiteral("3.0.0.0"), package, QStringLiteral("--key"),
                       QDir(keys).filePath(kSecretKeyFileName)})
                  .exitCode,
              0);

    TUpdateServer server;
    // The three files a release consists of: the version text, the package and its signature. The
    // version text matches the one the package was packed with.
    server.Put("/Update/Client0.tw", "3.0.0.0");
    server.Put("/Update/Client0.twp", ReadFile(package));
    server.Put("/Update/Client0.twp.sig", ReadFile(package + QStringLiteral(".sig")));
    const QString appFolder = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
    QDir().mkpath(appFolder);
    ASSERT_TRUE(Init7z(appFolder + QStringLiteral("7z.so")));
    // The run gets the public half of the pair that keygen made, so it accepts the package only if
    // the tool signed it with the matching secret key.
    const TUpdateEnvironment env = ClientUpdateEnvironment(
        appFolder, server.Url(QStringLiteral("/Update/")), root.filePath(QStringLiteral("_TWQ.txt")),
        ReadKeyFile(QDir(keys).filePath(kPublicKeyFileName), kSignPublicKeyBytes));

    TReportWindow window;
    StartClientUpdateRun(window.Handle(), 2, env);
    // The run reports to the window as it goes; the folders are looked at only after its end, when
    // the files are in place.
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_EQ(window.Sequence(), QStringLiteral("3 4 7 8+ 1"));
    // Staged names are relative to the client folder, without the archive's "client/" prefix.
    // TWAU.exe is missing from the list because the run puts the new updater straight into the
    // client's folder, as the next check shows.
    EXPECT_EQ(FilesUnder(StagingFolderOf(appFolder)),
              (QStringList{QStringLiteral("Quillfen搜索.EXE"), QStringLiteral("data/a.png")}));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("TWAU.exe")), QByteArrayLiteral("new updater"));
}
