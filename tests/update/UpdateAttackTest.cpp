// Attacks on the update chain, each against a real local update server and followed through
// the updater where the run hands over: the installed client stays as it was, byte for byte,
// unless the maker's signed, newer release is what gets installed.
#include "UpdateFixtures.h"
#include "support/ChildProgram.h"
#include "support/ScopedEnv.h"
#include "support/TestHelpers.h"
#include "update/Init7z.h"
#include "update/PackageVersion.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdatePaths.h"
#include "util/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kClient = QStringLiteral("Quillfen搜索.EXE");

// The version that lies delta steps of the last part away, counting over into the others.
QString VersionAway(const QString& version, int delta)
{
    const auto parts = ParseVersionText(version);
    if (!parts)
        return {};
    quint64 number = 0;
    for (const uint16_t part : *parts)
        number = (number << 16) | part;
    number += static_cast<quint64>(static_cast<qint64>(delta));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(number >> 48)
        .arg((number >> 32) & 0xFFFF)
        .arg((number >> 16) & 0xFFFF)
        .arg(number & 0xFFFF);
}

bool Put(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && WriteFile(path, bytes);
}

// What stands at path, without opening a pipe: its type, owner and (for a file) content.
QByteArray Describe(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "nothing";
    const QByteArray owner = " owned by " + QByteArray::number(info.st_uid);
    if (S_ISFIFO(info.st_mode))
        return "pipe" + owner;
    return "file" + owner + ": " + ReadFile(path);
}

QByteArray ClientScript(const char* name)
{
    return QByteArray("#!/bin/sh\necho ") + name + " > \"$(dirname \"$0\")/started.txt\"\n";
}

class UpdateAttacks : public ::testing::Test {
public:
    UpdateAttacks()
        : privateFolder(root.filePath(QStringLiteral("private")) + QLatin1Char('/')),
          sharedFolder(root.filePath(QStringLiteral("shared")) + QLatin1Char('/')),
          runtimeDir("XDG_RUNTIME_DIR", privateFolder),
          tmpDir("TMPDIR", sharedFolder)
    {
    }

    void SetUp() override
    {
        appFolder = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(privateFolder));
        ASSERT_EQ(::chmod(QFile::encodeName(privateFolder).constData(), 0700), 0);
        ASSERT_TRUE(QDir().mkpath(sharedFolder));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("lib"))));
        // Where the running client keeps its queue, worked out as it does.
        env = ClientUpdateEnvironment(appFolder, server.Url(QStringLiteral("/Update/")),
                                      GetUserPrivateDir() + QStringLiteral("_TWQ.txt"), keys.publicKey);
        ASSERT_EQ(env.QueueFilePath, privateFolder + QStringLiteral("_TWQ.txt"));
        env.ClientExeName = kClient;
        env.LibraryPath = root.filePath(QStringLiteral("lib/7z.so"));
        ASSERT_TRUE(Init7z(env.LibraryPath));
        current = TClientUpdateThread::GetCurrentVersion();
        ASSERT_FALSE(current.isEmpty());
    }

    QByteArray Package(const char* client, const char* picture, const QString& version)
    {
        return MakePackage(Make7z(root.filePath(QStringLiteral("work")), root.filePath(QStringLiteral("work/a.7z")),
                                  {{QStringLiteral("client/") + kClient, ClientScript(client)},
                                   {QStringLiteral("client/data/a.png"), picture}}),
                           version);
    }
    // A release on the server: description, package and its signature by signer.
    void Publish(const QString& description, const QByteArray& package, const TTestKeys& signer)
    {
        server.Put("/Update/Client0.tw", description.toLatin1());
        server.Put("/Update/Client0.twp", package);
        server.Put("/Update/Client0.twp.sig", signer.Sign(package));
    }
    void InstallOldClient()
    {
        QDir(appFolder).removeRecursively();
        ASSERT_TRUE(Put(appFolder + kClient, ClientScript("old")));
        ASSERT_TRUE(QFile::setPermissions(appFolder + kClient,
                                          QFile::permissions(appFolder + kClient) | QFileDevice::ExeOwner));
        ASSERT_TRUE(Put(appFolder + QStringLiteral("data/a.png"), "old picture"));
        ASSERT_TRUE(Put(appFolder + QStringLiteral("keep.txt"), "untouched"));
    }
    // The client's files, outside the update's and the log's folders.
    std::map<QString, QByteArray> Installed() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& rel : FilesUnder(appFolder))
            if (!rel.startsWith(QLatin1String("TW_tmp/")) && !rel.startsWith(QLatin1String("Log/"))
                && rel != QLatin1String("started.txt"))
                files[rel] = ReadFile(appFolder + rel);
        return files;
    }
    // The second run, as the main window starts it after "Yes".
    QString Run(std::function<void(const QString&)> packageChecked)
    {
        TReportWindow window;
        auto* run = new TClientUpdateThread;
        run->SetObjHandle(window.Handle());
        run->SetStepIndex(2);
        run->SetEnvironment(env);
        run->SetPackageCheckedHook(std::move(packageChecked));
        run->Start();
        EXPECT_TRUE(window.WaitForEnd());
        return window.Sequence();
    }
    // The updater, as the relaunch starts it once the client has ended.
    int RunUpdater()
    {
        const TChildProgramRun updater = RunChildProgram(
            QStringLiteral(QF_TEST_UPDATER_PATH), {appFolder, kClient}, QString(), 60000,
            {QStringLiteral("XDG_RUNTIME_DIR=") + privateFolder, QStringLiteral("TMPDIR=") + sharedFolder});
        EXPECT_TRUE(updater.finished);
        return updater.exitCode;
    }

    QTemporaryDir root;
    QString privateFolder; // the user's own runtime folder
    QString sharedFolder;  // the temporary folder that all users share
    TScopedEnv runtimeDir;
    TScopedEnv tmpDir;
    QString appFolder;
    QString current;
    TUpdateServer server;
    TTestKeys keys;
    TUpdateEnvironment env;
};

} // namespace

TEST_F(UpdateAttacks, EachEndsAsStatedAndOnlyTheSignedNewerReleaseIsInstalled)
{
    const TTestKeys stranger;
    const QString older = VersionAway(current, -1);
    const QString newer = VersionAway(current, 1);
    const QString notNewer = QStringLiteral("not newer than the running");
    enum Outcome { Unchanged, NewInstalled };
    struct Case {
        const char* name;
        std::function<void(UpdateAttacks&)> attack; // after the old client is installed
        std::function<void(const QString&)> packageChecked;
        const char* sequence;
        Outcome outcome;
        QString logLine; // the one line the run logs about versions, if any
    };
    const std::vector<Case> cases = {
        {"the newer release",
         [&](UpdateAttacks& t) { t.Publish(newer, t.Package("new", "new picture", newer), t.keys); },
         nullptr,
         "3 4 7 8+ 1",
         NewInstalled,
         {}},
        {"an older signed release with a matching description",
         [&](UpdateAttacks& t) { t.Publish(older, t.Package("older", "older picture", older), t.keys); }, nullptr, "0",
         Unchanged,
         QStringLiteral("the server offers version \"%1\", not newer than the running \"%2\"; no update")
             .arg(older, current)},
        {"the running release again",
         [&](UpdateAttacks& t) { t.Publish(current, t.Package("same", "same picture", current), t.keys); },
         nullptr,
         "0",
         Unchanged,
         {}},
        {"a package signed by another key",
         [&](UpdateAttacks& t) { t.Publish(newer, t.Package("forged", "forged picture", newer), stranger); },
         nullptr,
         "3 4 5",
         Unchanged,
         {}},
        {"a signed package of another version than described",
         [&](UpdateAttacks& t) {
             t.Publish(newer, t.Package("other", "other picture", VersionAway(current, 2)), t.keys);
         },
         nullptr,
         "3 4 0",
         Unchanged,
         {}},
        // Whatever the path holds after the check, what was checked is what is unpacked.
        {"the checked package replaced on disk before unpacking",
         [&](UpdateAttacks& t) {
             t.Publish(newer, t.Package("new", "new picture", newer), t.keys);
             ASSERT_TRUE(
                 WriteFile(t.root.filePath(QStringLiteral("evil.twp")), t.Package("evil", "evil picture", newer)));
         },
         [&](const QString& packageFile) {
             ASSERT_EQ(::rename(QFile::encodeName(root.filePath(QStringLiteral("evil.twp"))).constData(),
                                QFile::encodeName(packageFile).constData()),
                       0);
         },
         "3 4 7 8+ 1",
         NewInstalled,
         {}},
        // The queue no longer lies in the shared temporary folder: what others leave there
        // changes nothing.
        {"another user's queue file in the shared folder",
         [&](UpdateAttacks& t) {
             t.Publish(newer, t.Package("new", "new picture", newer), t.keys);
             const QString planted = t.sharedFolder + QStringLiteral("_TWQ.txt");
             ASSERT_TRUE(WriteFile(planted, (StagingFolderOf(t.appFolder) + QStringLiteral("evil")).toUtf8()));
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
             else
                 ASSERT_TRUE(QFile::setPermissions(
                     planted, QFileDevice::ReadOwner | QFileDevice::ReadOther)); // cannot be written, as another user's
         },
         nullptr,
         "3 4 7 8+ 1",
         NewInstalled,
         {}},
        {"a pipe in the shared folder",
         [&](UpdateAttacks& t) {
             t.Publish(newer, t.Package("new", "new picture", newer), t.keys);
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.sharedFolder + QStringLiteral("_TWQ.txt")).constData(), 0666), 0);
         },
         nullptr,
         "3 4 7 8+ 1",
         NewInstalled,
         {}},
    };

    InstallOldClient();
    const std::map<QString, QByteArray> old = Installed();
    std::map<QString, QByteArray> updated = old;
    updated[kClient] = ClientScript("new");
    updated[QStringLiteral("data/a.png")] = "new picture";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallOldClient();
        QFile::remove(env.QueueFilePath);
        c.attack(*this);
        const QByteArray planted = Describe(sharedFolder + QStringLiteral("_TWQ.txt"));
        const qsizetype versionLines = ErrorLogText().count(notNewer.toUtf8());

        EXPECT_EQ(Run(c.packageChecked), QString::fromLatin1(c.sequence));
        const QByteArray log = ErrorLogText();
        if (c.logLine.isEmpty()) {
            EXPECT_EQ(log.count(notNewer.toUtf8()), versionLines);
        } else {
            EXPECT_EQ(log.count(notNewer.toUtf8()), versionLines + 1);
            EXPECT_TRUE(log.contains(c.logLine.toUtf8())) << log.toStdString();
        }
        if (c.outcome == NewInstalled) {
            EXPECT_EQ(RunUpdater(), 0);
            EXPECT_EQ(Installed(), updated);
            // The new client starts (and has written its note before the next case begins).
            EXPECT_TRUE(
                ProcessEventsUntil([&] { return ReadFile(appFolder + QStringLiteral("started.txt")) == "new\n"; }));
        } else {
            // Nothing is handed to the updater.
            EXPECT_FALSE(QFileInfo::exists(env.QueueFilePath));
            EXPECT_TRUE(FilesUnder(StagingFolderOf(appFolder)).isEmpty());
            // The package that was not staged is not kept either.
            EXPECT_FALSE(QFileInfo::exists(PackageFileOf(appFolder)));
            EXPECT_EQ(Installed(), old);
        }
        EXPECT_EQ(Describe(sharedFolder + QStringLiteral("_TWQ.txt")), planted);
        QFile::remove(sharedFolder + QStringLiteral("_TWQ.txt"));
    }
}
