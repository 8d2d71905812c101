// The client's own files: each one it reads, found to be something else than a small regular
// file (a link to /dev/zero, a pipe, a folder, a huge file), reads as missing or damaged at once,
// with a log line; the files and folders it creates are the user's alone.
#include "login/LoginConfig.h"
#include "settings/RecentSearches.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"
#include "util/ErrorLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString LogText(const QString& base)
{
    QString text;
    QDirIterator it(base + QStringLiteral("/Log"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

mode_t ModeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

class LogInto {
public:
    explicit LogInto(const QString& folder) { SetLogBaseFolder(folder + QLatin1Char('/')); }
    ~LogInto() { SetLogBaseFolder(QString()); }
};

} // namespace

TEST(OwnFiles, AnythingButASmallRegularFileReadsAsMissingWithALogLine)
{
    struct Kind {
        const char* name;
        std::function<bool(const QString& path)> plant;
    } kinds[] = {
        {"a link to /dev/zero", [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }},
        {"a pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"a folder", [](const QString& p) { return QDir().mkpath(p); }},
        // Sparse: large, yet it takes no room on the disk.
        {"a file of 64 MB",
         [](const QString& p) {
             QFile file(p);
             return file.open(QIODevice::WriteOnly) && file.resize(64ll * 1024 * 1024);
         }},
    };
    struct File {
        const char* name;
        QString rel; // in the app folder
        // Reads the file as the client does; true when it read as missing or damaged.
        std::function<bool(const QString& appFolder, const QString& path)> read;
        QString logLine; // what the log line holds, or (for the queue) the reason given
    } files[] = {
        {"the saved login", QStringLiteral("config.xml"),
         [](const QString& app, const QString&) {
             SetLoginConfigFolder(app);
             const TSavedLogin login = LoadLoginConfig();
             SetLoginConfigFolder(QString());
             return !login.SavePassword && login.UserName.isEmpty();
         },
         QStringLiteral("config.xml is not read: ")},
        {"the recent searches", QStringLiteral("recent-searches.txt"),
         [](const QString&, const QString& path) {
             TRecentSearches searches(path);
             searches.Load();
             return searches.Items().isEmpty();
         },
         QStringLiteral("recent-searches.txt is not read: ")},
        {"the installation journal", QStringLiteral("TW_tmp/install.journal"),
         [](const QString& app, const QString&) {
             return FinishInterruptedInstallation(
                        app, app + QStringLiteral("queue.txt"),
                        [](const QString& line) { WriteLogLine(ErrorLogName, line.toUtf8(), true); })
                    == TInterruptedInstallation::None;
         },
         QStringLiteral("install.journal is not read: ")},
    };
    for (const File& f : files) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(f.name) + ", " + k.name);
            QTemporaryDir root;
            const QString app = root.path() + QLatin1Char('/');
            const LogInto log(root.path());
            const QString path = app + f.rel;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            ASSERT_TRUE(k.plant(path));
            EXPECT_TRUE(f.read(app, path));
            EXPECT_TRUE(LogText(root.path()).contains(f.logLine)) << LogText(root.path()).toStdString();
        }
    }
    // The update queue: refused with its reason (its reader's caller logs it).
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::string("the update queue, ") + k.name);
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("_TWQ.txt"));
        ASSERT_TRUE(k.plant(path));
        QByteArray text;
        QString why;
        EXPECT_EQ(ReadUpdateQueueFile(path, text, why), TQueueRead::Refused);
        EXPECT_TRUE(text.isEmpty());
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(OwnFiles, FilesAndFoldersTheClientMakesAreTheUsersAlone)
{
    QTemporaryDir root;
    const LogInto log(root.path());
    TRecentSearches searches(root.filePath(QStringLiteral("recent-searches.txt")));
    ASSERT_TRUE(searches.Add(QStringLiteral("中文")));
    WriteLogLine(ErrorLogName, "a line", true);

    EXPECT_EQ(ModeOf(root.filePath(QStringLiteral("recent-searches.txt"))), 0600u);
    EXPECT_EQ(ModeOf(root.filePath(QStringLiteral("Log"))), 0700u);
    QDirIterator it(root.filePath(QStringLiteral("Log")), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int entries = 0;
    while (it.hasNext()) {
        const QString entry = it.next();
        SCOPED_TRACE(entry.toStdString());
        EXPECT_EQ(ModeOf(entry), QFileInfo(entry).isDir() ? 0700u : 0600u);
        ++entries;
    }
    EXPECT_EQ(entries, 2); // the day's folder and its file
}
