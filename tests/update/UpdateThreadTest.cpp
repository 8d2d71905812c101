// The two update runs against a local update server, with real signed packages.
#include "UpdateFixtures.h"
#include "net/HttpExchange.h"
#include "settings/UnitGlobalVars.h"
#include "support/NetworkFaults.h"
#include "update/Init7z.h"
#include "update/PackageVersion.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Three items, but only two get staged: the client/ prefix is stripped, and TWAU.exe goes to the
// app folder instead. An unpacking run reports code 8 three times and leaves Quillfen搜索.EXE and
// data/a.png in the staging folder.
const TArchiveFiles kExampleFiles = {
    {QStringLiteral("client/Quillfen搜索.EXE"), QByteArrayLiteral("new client")},
    {QStringLiteral("client/data/a.png"), QByteArrayLiteral("\x89PNG picture")},
    {QStringLiteral("client/TWAU.exe"), QByteArrayLiteral("new updater")},
};

// Has to stay above what GetCurrentVersion returns: a second run downloads only a newer version,
// so the cases that expect a 3 would otherwise end with 0.
const QString kNewVersion = QStringLiteral("9.8.7.6");

class UpdateRun : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        appFolder = root.filePath(QStringLiteral("app dir")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(appFolder));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("temp"))));
        // The client's own copy of the library, written as at start-up.
        ASSERT_TRUE(Init7z(appFolder + QStringLiteral("7z.so")));
        env = ClientUpdateEnvironment(appFolder, server.Url(QStringLiteral("/Update/")),
                                      root.filePath(QStringLiteral("temp/_TWQ.txt")), keys.publicKey);
    }

    // Puts a description, a package and its signature on the server.
    QByteArray Publish(const QString& description, const QByteArray& package)
    {
        server.Put("/Update/Client0.tw", description.toLatin1());
        server.Put("/Update/Client0.twp", package);
        // Signs the exact bytes served, trailer included. A case that wants a bad answer has to
        // replace it after Publish, which writes all three entries anew.
        server.Put("/Update/Client0.twp.sig", keys.Sign(package));
        return package;
    }
    QByteArray Archive(const TArchiveFiles& files, const TArchiveOptions& options = {})
    {
        return Make7z(root.filePath(QStringLiteral("work")), root.filePath(QStringLiteral("work/a.7z")), files,
                      options);
    }
    QString Run(qint32 step)
    {
        // WaitForEnd keeps the window alive until the run has reported its end. EXPECT is used
        // because ASSERT cannot leave a function that returns a value.
        TReportWindow window;
        StartClientUpdateRun(window.Handle(), step, env);
        EXPECT_TRUE(window.WaitForEnd());
        // codes keeps each single report, while the returned text folds a row of 8s into 8+. One
        // file and three files both read 3 4 7 8+ 1; only codes tells them apart.
        codes = window.Codes();
        return window.Sequence();
    }
    QString Staging() const { return StagingFolderOf(appFolder); }

    QTemporaryDir root;
    QString appFolder;
    TUpdateServer server;
    TTestKeys keys;
    TUpdateEnvironment env;
    std::vector<int> codes;
};

} // namespace

// The reports show how far a run got: a refused package answer ends it after 3, a bad signature
// after 4, an archive that cannot be opened after 7. Step 1 stops once the versions are compared,
// with 2 6 for a newer one and 2 0 otherwise; step 2 goes on to download and unpack.
TEST_F(UpdateRun, ReportSequences)
{
    const QString current = TClientUpdateThread::GetCurrentVersion();
    ASSERT_FALSE(current.isEmpty());
    struct Case {
        const char* name;
        qint32 step;
        std::function<void(UpdateRun&)> setUp;
        const char* sequence; // alternatives separated by "|"
        bool staged;          // files in the staging folder and a queue file afterwards
    };
    const TTestKeys strangerKeys;
    const std::vector<Case> cases = {
        {"same version", 1, [&](UpdateRun& t) { t.Publish(current, {}); }, "2 0", false},
        {"same version, second run", 2, [&](UpdateRun& t) { t.Publish(current, {}); }, "0", false},
        {"difference, first run", 1, [&](UpdateRun& t) { t.Publish(kNewVersion, {}); }, "2 6", false},
        {"description missing", 1, [&](UpdateRun& t) { t.server.Remove("/Update/Client0.tw"); }, "2 5", false},
        {"second run installs", 2,
         [&](UpdateRun& t) { t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion)); },
         "3 4 7 8+ 1", true},
        {"package answer 404", 2,
         [&](UpdateRun& t) {
             t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion));
             t.server.Put("/Update/Client0.twp", "gone", 404);
         },
         "3 5", false},
        {"package answer 203", 2,
         [&](UpdateRun& t) {
             // Body and signature are the right ones and only the status differs, so 203 by itself
             // has to stop the run before 4.
             const QByteArray package = t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion));
             t.server.Put("/Update/Client0.twp", package, 203);
         },
         "3 5", false},
        {"package without marker", 2, [&](UpdateRun& t) { t.Publish(kNewVersion, t.Archive(kExampleFiles)); }, "3 4 0",
         false},
        {"package of another version", 2,
         [&](UpdateRun& t) {
             t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), QStringLiteral("9.8.7.5")));
         },
         "3 4 0", false},
        // Not a version text, so never a newer version.
        {"description with line break", 2,
         [&](UpdateRun& t) {
             t.Publish(kNewVersion + QStringLiteral("\r\n"), MakePackage(t.Archive(kExampleFiles), kNewVersion));
         },
         "0", false},
        {"older version, first run", 1, [&](UpdateRun& t) { t.Publish(QStringLiteral("0.9.9.9"), {}); }, "2 0", false},
        {"trailer length out of range", 2,
         [&](UpdateRun& t) {
             // The changed byte sits right before the last 29, at index size - 30. With 0x7F on
             // top, the length stays positive as a signed number but far exceeds the package.
             // Publish signs after the change, so the signature still fits.
             QByteArray package = MakePackage(t.Archive(kExampleFiles), kNewVersion);
             package[package.size() - 29 - 1] = '\x7F'; // length's high byte
             t.Publish(kNewVersion, package);
         },
         "3 4 5", false},
        {"wrong password", 2,
         [&](UpdateRun& t) {
             // Marker, version and signature are right, so the run gets as far as 7. Even if files
             // were already reported with 8, none may stay staged and no queue may be left.
             TArchiveOptions other;
             other.password = QStringLiteral("another password");
             t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles, other), kNewVersion));
         },
         "3 4 7 5|3 4 7 8+ 5", false}, // the library may notice before any file is opened
        {"library missing", 2,
         [&](UpdateRun& t) {
             t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion));
             QFile::remove(t.env.LibraryPath);
         },
         "3 4 7 5", false},
        {"an earlier installation not yet settled", 2,
         [&](UpdateRun& t) {
             t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion));
             // The journal alone stops the run with a single 5, before any 3. A failed ASSERT
             // leaves only the lambda, so the loop would still go on to Run.
             ASSERT_TRUE(QDir().mkpath(UpdateFolderOf(t.appFolder)));
             ASSERT_TRUE(WriteFile(UpdateFolderOf(t.appFolder) + QStringLiteral("install.journal"), "{}"));
         },
         "5", false},
        {"signature missing", 2,
         [&](UpdateRun& t) {
             t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion));
             t.server.Remove("/Update/Client0.twp.sig");
         },
         "3 4 5", false},
        {"signature by another key", 2,
         [&](UpdateRun& t) {
             const QByteArray package = t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion));
             // Right bytes, wrong signer; the next case turns that round, with the right key over
             // other bytes.
             t.server.Put("/Update/Client0.twp.sig", strangerKeys.Sign(package));
         },
         "3 4 5", false},
        {"signature of another package", 2,
         [&](UpdateRun& t) {
             t.Publish(kNewVersion, MakePackage(t.Archive(kExampleFiles), kNewVersion));
             t.server.Put("/Update/Client0.twp.sig", t.keys.Sign("another package"));
         },
         "3 4 5", false},
    };
    // One fixture serves all cases, so the journal, the queue file and the deleted library of an
    // earlier case are dealt with here. The server's answers do carry over, which is why each case
    // sets the ones it depends on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(UpdateFolderOf(appFolder)).removeRecursively();
        QFile::remove(env.QueueFilePath);
        if (!QFileInfo::exists(env.LibraryPath))
            Init7z(env.LibraryPath);
        c.setUp(*this);
        const QString sequence = Run(c.step);
        // The list is searched for an equal entry, not for a part of one: the wrong-password text
        // splits into two accepted results, and a plain 0 does not pass for 2 0.
        EXPECT_TRUE(QString::fromLatin1(c.sequence).split(QLatin1Char('|')).contains(sequence))
            << sequence.toStdString();
        EXPECT_TRUE(QFileInfo(Staging()).isDir());
        EXPECT_EQ(!FilesUnder(Staging()).isEmpty(), c.staged)
            << FilesUnder(Staging()).join(QLatin1Char(' ')).toStdString();
        // Queue and staged files come together or not at all; a queue alone would name files the
        // updater cannot find.
        EXPECT_EQ(QFileInfo::exists(env.QueueFilePath), c.staged);
    }
}

TEST_F(UpdateRun, ExamplePackageIsStagedWithItsQueueAndUpdater)
{
    // An old updater and a stale queue are there beforehand, so the checks below show that both
    // are replaced and not merely created.
    ASSERT_TRUE(WriteFile(appFolder + QStringLiteral("TWAU.exe"), "old updater"));
    ASSERT_TRUE(WriteFile(env.QueueFilePath, "stale queue"));
    Publish(kNewVersion, MakePackage(Archive(kExampleFiles), kNewVersion));

    EXPECT_EQ(Run(2), QStringLiteral("3 4 7 8+ 1"));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 8), 3); // one per file, folders excluded

    EXPECT_EQ(FilesUnder(Staging()), (QStringList{QStringLiteral("Quillfen搜索.EXE"), QStringLiteral("data/a.png")}));
    EXPECT_EQ(ReadFile(Staging() + QStringLiteral("Quillfen搜索.EXE")), QByteArrayLiteral("new client"));
    EXPECT_EQ(ReadFile(Staging() + QStringLiteral("data/a.png")), QByteArrayLiteral("\x89PNG picture"));
    // The queue lists the staged files in archive order, CR LF between, nothing after the last.
    EXPECT_EQ(ReadFile(env.QueueFilePath),
              (Staging() + QStringLiteral("Quillfen搜索.EXE\r\n") + Staging() + QStringLiteral("data/a.png")).toUtf8());
    // The updater is moved into the app folder, executable.
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("TWAU.exe")), QByteArrayLiteral("new updater"));
    EXPECT_TRUE(QFileInfo(appFolder + QStringLiteral("TWAU.exe")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(PackageFileOf(appFolder)));

    // Description, package and signature, each fetched once with the browser agent and no Referer.
    QByteArrayList targets;
    for (const RawHttpRequest& request : server.Requests()) {
        targets.append(request.target);
        EXPECT_EQ(request.method, QByteArrayLiteral("GET"));
        EXPECT_EQ(QString::fromLatin1(request.Header("User-Agent")), BrowserUserAgent);
        EXPECT_TRUE(request.Header("Referer").isEmpty());
    }
    EXPECT_EQ(targets, (QByteArrayList{"/Update/Client0.tw", "/Update/Client0.twp", "/Update/Client0.twp.sig"}));
}

// Without the flag this description gives 2 0, as in ReportSequences. The thread is set up by hand
// because Run has no parameter for the flag, and the settings are made before Start.
TEST_F(UpdateRun, ForceUpdateOffersEvenTheSameVersion)
{
    Publish(TClientUpdateThread::GetCurrentVersion(), {});
    TReportWindow window;
    auto* run = new TClientUpdateThread;
    run->SetObjHandle(window.Handle());
    run->SetStepIndex(1);
    run->SetForceUpdate(true);
    run->SetEnvironment(env);
    run->Start();
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_EQ(window.Sequence(), QStringLiteral("2 6"));
}

// With no client folder in the package there is no prefix to strip, so data/b.txt is staged as
// data/b.txt. Without a TWAU.exe item the installed updater stays as it was.
TEST_F(UpdateRun, PackageWithoutClientOrUpdaterStagesFullPaths)
{
    ASSERT_TRUE(WriteFile(appFolder + QStringLiteral("TWAU.exe"), "old updater"));
    Publish(
        kNewVersion,
        MakePackage(Archive({{QStringLiteral("data/b.txt"), "b"}, {QStringLiteral("readme.txt"), "r"}}), kNewVersion));
    EXPECT_EQ(Run(2), QStringLiteral("3 4 7 8+ 1"));
    EXPECT_EQ(FilesUnder(Staging()), (QStringList{QStringLiteral("data/b.txt"), QStringLiteral("readme.txt")}));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("TWAU.exe")), QByteArrayLiteral("old updater"));
}

// client/data/a.png and client/data/./a.png both end up as data/a.png. The queue has to name it
// once, by its plain path, so three items give two lines.
TEST_F(UpdateRun, TwoItemsForOneFileAreListedOnce)
{
    TArchiveOptions fullPaths;
    fullPaths.storeFullPaths = true;
    Publish(kNewVersion, MakePackage(Archive({{QStringLiteral("client/Quillfen搜索.EXE"), "new client"},
                                              {QStringLiteral("client/data/a.png"), "picture"},
                                              {QStringLiteral("client/data/./a.png"), "picture"}},
                                             fullPaths),
                                     kNewVersion));
    EXPECT_EQ(Run(2), QStringLiteral("3 4 7 8+ 1"));
    EXPECT_EQ(ReadFile(env.QueueFilePath),
              (Staging() + QStringLiteral("Quillfen搜索.EXE\r\n") + Staging() + QStringLiteral("data/a.png")).toUtf8());
}

// One of the five items may be staged. From TW_tmp/tmp/ the path ../../evil leads to the app
// folder, client/../../evil2 climbs out with or without its prefix, and the last is absolute.
// outside/evil3 does not climb out but lies beside the client folder, and is skipped as well.
// Skipped items do not fail the run.
TEST_F(UpdateRun, ItemsEscapingTheStagingFolderAreSkipped)
{
    TArchiveOptions fullPaths;
    fullPaths.storeFullPaths = true;
    const QString absolute = root.filePath(QStringLiteral("work/abs-evil"));
    Publish(kNewVersion, MakePackage(Archive({{QStringLiteral("client/Quillfen搜索.EXE"), "new client"},
                                              {QStringLiteral("../../evil"), "evil"},
                                              {QStringLiteral("client/../../evil2"), "evil"},
                                              {QStringLiteral("outside/evil3"), "evil"},
                                              {absolute, "evil"}},
                                             fullPaths),
                                     kNewVersion));
    // The archiver left its source files under work/; only the app folder and temp matter.
    EXPECT_EQ(Run(2), QStringLiteral("3 4 7 8+ 1"));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 8), 1);
    // The full listing is compared, so a file that lands anywhere in the app folder shows up,
    // TW_tmp included.
    EXPECT_EQ(FilesUnder(appFolder),
              (QStringList{QStringLiteral("7z.so"), QStringLiteral("TW_tmp/tmp/Quillfen搜索.EXE")}));
    EXPECT_EQ(FilesUnder(root.filePath(QStringLiteral("temp"))), QStringList{QStringLiteral("_TWQ.txt")});
    EXPECT_EQ(ReadFile(env.QueueFilePath), (Staging() + QStringLiteral("Quillfen搜索.EXE")).toUtf8());
    EXPECT_TRUE(ErrorLogText().contains("package item skipped, it would land outside the staging folder: ../../evil"));
}

// The client's executable in another letter case, or a client running under a name of its own:
// the executable is staged under the running client's name, which the updater starts.
TEST_F(UpdateRun, TheExecutableIsStagedUnderTheRunningClientsName)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("client/quillfen搜索.exe"), QStringLiteral("Quillfen搜索.EXE")},
        {QStringLiteral("client/QUILLFEN搜索.EXE"), QStringLiteral("quillfen-client")},
    };
    for (const auto& [item, running] : cases) {
        SCOPED_TRACE(item.toStdString() + " for " + running.toStdString());
        QDir(UpdateFolderOf(appFolder)).removeRecursively();
        env.ClientExeName = running;
        Publish(kNewVersion,
                MakePackage(Archive({{item, "new client"}, {QStringLiteral("client/data/a.png"), "picture"}}),
                            kNewVersion));
        EXPECT_EQ(Run(2), QStringLiteral("3 4 7 8+ 1"));
        // FilesUnder returns sorted names, and the executable's place depends on its name:
        // Quillfen搜索.EXE comes before data/a.png, quillfen-client after it.
        QStringList staged{running, QStringLiteral("data/a.png")};
        staged.sort();
        EXPECT_EQ(FilesUnder(Staging()), staged);
        EXPECT_EQ(ReadFile(Staging() + running), QByteArrayLiteral("new client"));
        QStringList queued = ParseUpdateQueue(ReadFile(env.QueueFilePath));
        queued.sort();
        QStringList expected{Staging() + running, Staging() + QStringLiteral("data/a.png")};
        expected.sort();
        EXPECT_EQ(queued, expected);
    }
}

// A server that drips the description or the package holds the run no longer than the deadline
// of the whole exchange or its lowest speed: the run ends with the network's report 5, a log line
// that names the cause, and nothing left behind.
TEST_F(UpdateRun, ADrippingServerEndsTheRunWithTheNetworksReport)
{
    const QByteArray package = MakePackage(Archive(kExampleFiles), kNewVersion);
    const QByteArray signature = keys.Sign(package);
    struct Case {
        const char* name;
        QByteArray dripped; // the target served drop by drop
        bool inBody;
        NetworkFault limits;
        const char* sequence;
    } cases[] = {
        {"description, a header line at a time",
         "/Update/Client0.tw",
         false,
         {"deadline", nullptr, THttpCli::DeadlineReason(2), 0, 2},
         "5"},
        {"package, a byte at a time",
         "/Update/Client0.twp",
         true,
         {"lowest speed", nullptr, THttpCli::LowSpeedReason(1000, 1), 0, 0, 1000},
         "3 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer dripping([&](const RawHttpRequest& r, RawHttpConnection& conn) {
            const QByteArray body = r.target == "/Update/Client0.tw"    ? kNewVersion.toLatin1()
                                    : r.target == "/Update/Client0.twp" ? package
                                                                        : signature;
            if (r.target == c.dripped)
                DripFeed(conn, RawHttpServer::Answer(200, body), c.inBody);
            else
                conn.Send(RawHttpServer::Answer(200, body));
        });
        env.InfoUrl = dripping.Url(QStringLiteral("/Update/Client0.tw"));
        env.PackUrl = dripping.Url(QStringLiteral("/Update/Client0.twp"));
        const AnswerLimitForCase limits(c.limits);
        const qsizetype before = ErrorLogText().count(c.limits.logLine.toUtf8());
        EXPECT_EQ(Run(2), QString::fromLatin1(c.sequence));
        EXPECT_EQ(ErrorLogText().count(c.limits.logLine.toUtf8()), before + 1);
        EXPECT_FALSE(QFileInfo::exists(PackageFileOf(appFolder)));
        EXPECT_TRUE(FilesUnder(Staging()).isEmpty());
    }
}
