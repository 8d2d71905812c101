/*
 * Builds what the update tests need: archives packed by the real 7z command, signed packages,
 * answers from a local HTTP server, and a client folder with an update staged and queued. A test
 * packs files, appends the version trailer, signs the result and publishes it. It then starts a
 * run that reports to a window, whose recorded codes are read back as text. The server's files and
 * the window's codes are each guarded by their own mutex. Error logs go to a temporary folder for
 * the whole program, so log text accumulates from one test to the next.
 */
#include "UpdateFixtures.h"

#include "platform/TThread.h"
#include "platform/UserMessages.h"
#include "support/ChildProgram.h"
#include "support/TestHelpers.h"
#include "update/PackageSigning.h"
#include "update/PackageVersion.h"
#include "update/UnitClientUpdateThread.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"
#include "util/ErrorLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

// The error log of this test program goes to a temporary folder, never beside the program.
class TLogFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<QTemporaryDir>();
        SetLogBaseFolder(folder_->path());
    }
    void TearDown() override
    {
        // The log is pointed away from the folder before the reset below deletes it.
        SetLogBaseFolder(QString());
        folder_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

// Initialising this constant registers the environment before main runs the tests; GoogleTest then
// owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const kLogFolder =
    ::testing::AddGlobalTestEnvironment(new TLogFolderEnvironment);

} // namespace

// The text covers the whole program so far, so callers count a phrase before and after a run and
// compare the two.
QByteArray ErrorLogText()
{
    QByteArray text;
    const QString folder = LogBaseFolder() + QStringLiteral("Log");
    for (const QString& file : FilesUnder(folder))
        text += ReadFile(folder + QLatin1Char('/') + file);
    return text;
}

QString SystemLibraryPath()
{
    return QStringLiteral("/usr/lib/p7zip/7z.so");
}

QByteArray Make7z(const QString& workDir, const QString& archivePath, const TArchiveFiles& files,
                  const TArchiveOptions& options)
{
    // Files are written below a nested folder so that paths with "../" still land inside workDir.
    const QString root = workDir + QStringLiteral("/src/a/b/c");
    // Leftovers of an earlier call would be packed too, since top-level folders are added whole.
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    QStringList items;
    for (const auto& [path, content] : files) {
        const QString full = QDir::isAbsolutePath(path) ? path : QDir::cleanPath(root + QLatin1Char('/') + path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        WriteFile(full, content);
        // Top-level folders are added whole, so the archive holds folder items as well.
        const QString item = options.storeFullPaths ? path : path.section(QLatin1Char('/'), 0, 0);
        // Four files below "client/" give the single item "client"; naming it again would add the
        // same files twice.
        if (!items.contains(item))
            items.append(item);
    }
    // The command "a" adds to an existing archive, so an old one would keep its former items.
    QFile::remove(archivePath);
    QStringList args{QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-bd"), QStringLiteral("-y")};
    if (!options.password.isEmpty())
        args << QStringLiteral("-p") + options.password;
    if (options.encryptHeaders)
        args << QStringLiteral("-mhe=on");
    if (options.storeFullPaths)
        args << QStringLiteral("-spf");
    // After "--" 7z reads no more switches, so an item starting with a dash is still a file name.
    args << archivePath << QStringLiteral("--") << items;
    const TChildProgramRun zip = RunChildProgram(QStringLiteral("7z"), args, root);
    EXPECT_TRUE(zip.finished);
    EXPECT_EQ(zip.exitCode, 0) << zip.output.toStdString() << zip.errors.toStdString();
    return ReadFile(archivePath);
}

QByteArray MakePackage(const QByteArray& archive, const QString& version)
{
    return archive + BuildPackageTrailer(version);
}

TTestKeys::TTestKeys()
{
    GenerateSigningKeyPair(publicKey, secretKey);
}

QByteArray TTestKeys::Sign(const QByteArray& bytes) const
{
    return SignDetached(bytes, secretKey);
}

TUpdateServer::TUpdateServer()
    : server_([this](const RawHttpRequest& request, RawHttpConnection& connection) {
          std::pair<int, QByteArray> answer{404, QByteArrayLiteral("not found")};
          {
              // The lock covers only the lookup and the copy; sending happens after its release,
              // so a slow client cannot block Put or Remove.
              std::lock_guard<std::mutex> guard(lock_);
              const auto found = files_.find(request.target);
              if (found != files_.end())
                  answer = found->second;
          }
          connection.Send(RawHttpServer::Answer(answer.first, answer.second));
      })
{
}

void TUpdateServer::Put(const QByteArray& target, const QByteArray& body, int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    files_[target] = {status, body};
}

void TUpdateServer::Remove(const QByteArray& target)
{
    std::lock_guard<std::mutex> guard(lock_);
    files_.erase(target);
}

TReportWindow::TReportWindow()
{
    handle_ = RegisterWindowHandle(this, [this](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != UM_UPDATEPROCESS || wParam != kUpdateProcessWParam)
            return 0;
        // Called before the lock is taken, so the callback may itself call Codes or Sequence
        // without deadlocking on the mutex.
        if (onReport)
            onReport(static_cast<int>(lParam));
        std::lock_guard<std::mutex> guard(lock_);
        codes_.push_back(static_cast<int>(lParam));
        return 0;
    });
}

std::vector<int> TReportWindow::Codes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return codes_;
}

bool TReportWindow::WaitForEnd()
{
    // Only the latest code decides: after 3 4 7 the wait goes on, while a 9 ends it. Worker
    // threads are waited for only once such a code has come.
    const bool ended = ProcessEventsUntil([this] {
        const std::vector<int> codes = Codes();
        return !codes.empty()
               && (codes.back() == 0 || codes.back() == 1 || codes.back() == 5 || codes.back() == 6
                   || codes.back() == 9);
    });
    return ended && TThread::WaitForAll(std::chrono::seconds(60));
}

QString TReportWindow::Sequence()
{
    QStringList parts;
    for (const int code : Codes()) {
        // Progress reports vary in number, so neighbours collapse: 3 4 7 8 8 8 1 becomes "3 4 7 8+
        // 1".
        if (code == 8) {
            if (parts.isEmpty() || parts.last() != QLatin1String("8+"))
                parts.append(QStringLiteral("8+"));
            continue;
        }
        parts.append(QString::number(code));
    }
    return parts.join(QLatin1Char(' '));
}

QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // Directory iteration has no fixed order; sorting makes lists comparable. A folder that does
    // not exist gives an empty list.
    files.sort();
    return files;
}

TUpdateEnvironment ClientUpdateEnvironment(const QString& appFolder, const QString& updateUrl,
                                           const QString& queueFilePath, const QByteArray& publicKey)
{
    TUpdateEnvironment env;
    env.AppFolder = appFolder;
    // Plain concatenation, so updateUrl must end with a slash, as must appFolder below.
    env.InfoUrl = updateUrl + QStringLiteral("Client0.tw");
    env.PackUrl = updateUrl + QStringLiteral("Client0.twp");
    env.LibraryPath = appFolder + QStringLiteral("7z.so");
    env.QueueFilePath = queueFilePath;
    env.ArchivePassword = kArchivePassword;
    env.PublicKey = publicKey;
    return env;
}

bool PutFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).absolutePath()) && WriteFile(path, bytes);
}

void TStagedUpdate::Prepare() const
{
    // An empty folder name would be the working folder, which the first step removes.
    ASSERT_FALSE(app.isEmpty());
    QDir(app).removeRecursively();
    QStringList staged;
    for (int i = 0; i < names.size(); ++i) {
        // With five names, index 4 gets no old file, so the update has one file to add rather than
        // replace.
        if (HadOld(i)) {
            ASSERT_TRUE(PutFile(app + names[i], OldText(i)));
        }
        ASSERT_TRUE(PutFile(StagingFolderOf(app) + names[i], NewText(i)));
        staged.append(StagingFolderOf(app) + names[i]);
    }
    ASSERT_TRUE(WriteFile(queue, FormatUpdateQueue(staged)));
}
