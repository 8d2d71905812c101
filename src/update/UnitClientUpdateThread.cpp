#include "update/UnitClientUpdateThread.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "platform/CodePage.h"
#include "platform/ModulePath.h"
#include "platform/UserMessages.h"
#include "platform/WholeTransfers.h"
#include "settings/UnitGlobalVars.h"
#include "update/FileMoves.h"
#include "update/PackageSigning.h"
#include "update/PackageVersion.h"
#include "update/SevenZipArchive.h"
#include "update/UpdateInstaller.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"
#include "util/AsciiText.h"
#include "util/ErrorLog.h"
#include "util/FileVersion.h"
#include "util/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class EUpdateError : public std::runtime_error {
public:
    explicit EUpdateError(const QString& message) : std::runtime_error(message.toStdString()) { }
};

// A file or folder of the update could not be created or written.
class EUpdateWriteError : public EUpdateError {
public:
    // The reason is the system's for the last failed call, unless given.
    explicit EUpdateWriteError(const QString& message)
        : EUpdateWriteError(message, QString::fromLocal8Bit(std::strerror(errno)))
    {
    }
    EUpdateWriteError(const QString& message, const QString& reason)
        : EUpdateError(reason.isEmpty() ? message : message + QStringLiteral(": ") + reason)
    {
    }
};

// What a run leaves on a way out that does not stage the update: the saved package, and once
// unpacking has begun, the staging folder's files (the updater would otherwise find half an
// update there).
class TRunLeftovers {
public:
    explicit TRunLeftovers(QString packageFile, QString stagingFolder)
        : packageFile_(std::move(packageFile)), stagingFolder_(std::move(stagingFolder))
    {
    }
    ~TRunLeftovers()
    {
        QFile::remove(packageFile_);
        if (unpacking_ && !staged_) {
            QDir(stagingFolder_).removeRecursively();
            QDir().mkpath(stagingFolder_);
        }
    }
    TRunLeftovers(const TRunLeftovers&) = delete;
    TRunLeftovers& operator=(const TRunLeftovers&) = delete;
    void Unpacking() { unpacking_ = true; }
    void Staged() { staged_ = true; }

private:
    QString packageFile_, stagingFolder_;
    bool unpacking_ = false;
    bool staged_ = false;
};

void LogError(const QString& text)
{
    WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("TClientUpdateThread: ") + text), true);
}

// GET of Url into memory with the client's browser agent; the status code comes back too.
QByteArray FetchBytes(THttpCli& client, const QString& url, int& status)
{
    QByteArray body;
    QBuffer received(&body);
    received.open(QIODevice::WriteOnly);
    client.URL = url;
    client.Reference.clear();
    client.Agent = BrowserUserAgent;
    client.RcvdStream = &received;
    try {
        client.Get();
    } catch (...) {
        client.RcvdStream = nullptr;
        throw;
    }
    client.RcvdStream = nullptr;
    status = client.StatusCode();
    return body;
}

// Saves the package as a new file of this run: whatever stands at the path (a file, a link) is
// removed, never followed or written through. The file stays open, so that the signature is
// checked over what it holds and the archive is read from the same file, whatever happens to
// the path meanwhile.
TUniqueFd SaveNewPackageFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        throw EUpdateWriteError(QStringLiteral("cannot replace %1").arg(path));
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EUpdateWriteError(QStringLiteral("cannot create %1").arg(path));
    TUniqueFd file(fd);
    if (!WriteWhole(fd, bytes.constData(), static_cast<size_t>(bytes.size())))
        throw EUpdateWriteError(QStringLiteral("cannot write %1").arg(path));
    return file;
}

// Everything the open file holds, read from its start.
QByteArray ReadOpenFile(int fd, const QString& path)
{
    QByteArray bytes;
    char chunk[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EUpdateError(QStringLiteral("cannot read %1").arg(path));
        if (n == 0)
            return bytes;
        bytes.append(chunk, n);
        at += n;
    }
}

// A text from the server as it goes into one log line: control characters shown as "?", and
// cut short when long.
QString ForLogLine(const QString& text)
{
    constexpr qsizetype kShown = 40;
    QString shown = text.left(kShown);
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    if (text.size() > kShown)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// One file of the package and where it is staged.
struct TStagedItem {
    QString rel;  // clean path relative to the staging folder
    QString dest; // staging folder + rel
    mode_t mode = 0644;
};

// Receives the package's files: creates each staged file right before its data, reports 8 and
// remembers the files that arrived whole, in archive order.
class TStagingTarget final : public T7zExtractTarget {
public:
    TStagingTarget(const std::map<uint32_t, TStagedItem>& plan, std::function<void()> beforeEachFile)
        : plan_(plan), beforeEachFile_(std::move(beforeEachFile))
    {
    }

    TUniqueFd OpenItemOutput(uint32_t index) override
    {
        const TStagedItem& item = plan_.at(index);
        const QString folder = QFileInfo(item.dest).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw EUpdateWriteError(QStringLiteral("cannot create folder %1").arg(folder));
        const QByteArray path = QFile::encodeName(item.dest);
        // A new file in place of any earlier one; a link found there is removed, never followed.
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            throw EUpdateWriteError(QStringLiteral("cannot replace %1").arg(item.dest));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, item.mode);
        if (fd < 0)
            throw EUpdateWriteError(QStringLiteral("cannot create %1").arg(item.dest));
        TUniqueFd file(fd);
        ::fchmod(fd, item.mode); // the creation mode is narrowed by the umask
        beforeEachFile_();
        return file;
    }

    void ItemFinished(uint32_t index, bool ok) override
    {
        if (ok)
            finished_.push_back(index);
        else
            QFile::remove(plan_.at(index).dest); // a failed item's data is garbage
    }

    const std::vector<uint32_t>& Finished() const { return finished_; }

private:
    const std::map<uint32_t, TStagedItem>& plan_;
    std::function<void()> beforeEachFile_;
    std::vector<uint32_t> finished_;
};

} // namespace

TClientUpdateThread::TClientUpdateThread() : FEnvironment(TUpdateEnvironment::FromSettings())
{
}

QString TClientUpdateThread::GetCurrentVersion()
{
    return GetFileVersionText(GetModuleFileName());
}

void TClientUpdateThread::Report(TUpdateReport code)
{
    SendMessage(FObjHandle, UM_UPDATEPROCESS, kUpdateProcessWParam, code);
}

void TClientUpdateThread::Execute()
{
    try {
        Run();
    } catch (const EUpdateWriteError& e) {
        LogError(QStringLiteral("write failure: ") + QString::fromUtf8(e.what()));
        Report(UpdateWriteFailed);
    } catch (const E7zWriteError& e) {
        LogError(QStringLiteral("write failure: ") + QString::fromUtf8(e.what()));
        Report(UpdateWriteFailed);
    } catch (const std::exception& e) {
        LogError(QString::fromUtf8(e.what()));
        Report(UpdateFailed);
    } catch (...) {
        LogError(QStringLiteral("unknown error"));
        Report(UpdateFailed);
    }
}

void TClientUpdateThread::Run()
{
    const TUpdateEnvironment& env = FEnvironment;
    const QString stagingFolder = StagingFolderOf(env.AppFolder);
    const QString packageFile = PackageFileOf(env.AppFolder);
    // The update folder's hidden, system and read-only attributes have no Linux counterpart
    // (a read-only folder would even stop the update from writing into it).
    if (!QFileInfo(stagingFolder).isDir() && !QDir().mkpath(stagingFolder))
        throw EUpdateWriteError(QStringLiteral("cannot create %1").arg(stagingFolder));

    THttpCli client;
    if (FStepIndex == 1)
        Report(UpdateCheckStarted);

    const QString newVersion = HttpGetText(client, env.InfoUrl, QString(), AnswerDecoding::Ansi);
    const QString currentVersion = FForceUpdate ? QString() : GetCurrentVersion();
    // Only a newer version is an update: whoever can answer in place of the maker's server could
    // otherwise bring back an older signed release and its known faults.
    if (!IsNewerVersion(newVersion, currentVersion)) {
        if (!SameAsciiText(currentVersion, newVersion))
            LogError(QStringLiteral("the server offers version %1, not newer than the running %2; no update")
                         .arg(ForLogLine(newVersion), ForLogLine(currentVersion)));
        Report(UpdateNotNeeded);
        return;
    }
    if (FStepIndex == 1) {
        Report(UpdateOffered);
        return;
    }

    // Staging over the files of an installation that was cut off and is not yet settled (it is
    // once a client starts with no other running) would mix two releases.
    if (InstallationUnsettled(env.AppFolder))
        throw EUpdateError(QStringLiteral("an earlier installation is not yet finished or undone"));
    Report(UpdateDownloadStarted);
    int status = 0;
    TRunLeftovers leftovers(packageFile, stagingFolder);
    const QByteArray package = FetchBytes(client, env.PackUrl, status);
    if (status != 200) {
        LogError(QStringLiteral("package answer with status %1").arg(status));
        Report(UpdateFailed);
        return;
    }
    TUniqueFd packageFd = SaveNewPackageFile(packageFile, package);
    Report(UpdateVerifyStarted);

    // Nothing of the package is read before its signature holds: it came over plain HTTP. What
    // is checked is what the saved file holds, and the archive is read from that same file.
    const QByteArray signature = FetchBytes(client, env.PackUrl + QStringLiteral(".sig"), status);
    const QByteArray saved = ReadOpenFile(packageFd.Get(), packageFile);
    if (status != 200 || !VerifyDetached(saved, signature, env.PublicKey))
        throw EUpdateError(QStringLiteral("the package's signature is missing or wrong"));

    // The signed version must be the described one, which is newer than the running one.
    const QString packageVersion = PackageVersionFromBytes(saved);
    if (!SameAsciiText(packageVersion, newVersion)) {
        Report(UpdateNotNeeded);
        return;
    }
    if (FPackageChecked)
        FPackageChecked(packageFile);

    Report(UpdateUnpackStarted);
    leftovers.Unpacking();
    QString updaterSource;
    const QStringList staged = StagePackage(std::move(packageFd), updaterSource);

    if (!updaterSource.isEmpty()) {
        const QString updaterTarget = env.AppFolder + UpdaterExeName;
        QString error;
        if (!MoveFileReplacing(updaterSource, updaterTarget, error))
            throw EUpdateWriteError(error, QString());
        ::chmod(QFile::encodeName(updaterTarget).constData(), 0755);
    }
    QFile::remove(env.QueueFilePath);
    QFile::remove(packageFile);
    // The queue's folder must be the user's alone: another user must not plant or read the list.
    QString why;
    if (PreparePrivateFolder(QFileInfo(env.QueueFilePath).absolutePath(), &why))
        WriteUpdateQueue(env.QueueFilePath, FormatUpdateQueue(staged));
    else
        LogError(QStringLiteral("the update queue is not written, its folder is not the user's alone: %1").arg(why));
    leftovers.Staged();
    Report(UpdateStaged);
}

QStringList TClientUpdateThread::StagePackage(TUniqueFd package, QString& updaterSource)
{
    const TUpdateEnvironment& env = FEnvironment;
    const QString stagingFolder = StagingFolderOf(env.AppFolder);
    const QString clientName = env.ClientExeName.isEmpty() ? MainExeName : env.ClientExeName;

    T7zArchive archive(env.LibraryPath);
    archive.Open(std::move(package), env.ArchivePassword);
    const uint32_t count = archive.ItemCount();

    // The base folder is the folder of the client's executable inside the archive.
    QString baseFolder;
    std::optional<uint32_t> clientItem;
    for (uint32_t i = 0; i < count; ++i) {
        if (archive.IsFolder(i))
            continue;
        const QString path = archive.ItemPath(i);
        if (ArchiveFileName(path).compare(MainExeName, Qt::CaseInsensitive) == 0) {
            baseFolder = ArchiveFolder(path);
            clientItem = i;
            break;
        }
    }

    std::map<uint32_t, TStagedItem> plan;
    for (uint32_t i = 0; i < count; ++i) {
        if (archive.IsFolder(i))
            continue;
        const QString path = archive.ItemPath(i);
        // The executable, whatever the letter case in the archive, replaces the running client
        // under its own name: the updater starts the client by that name.
        const QString rel = clientItem == i ? clientName : ContainedRelativePath(RelativeToBase(path, baseFolder));
        if (rel.isEmpty()) {
            // Absolute, or climbing out of the staging folder: never written.
            LogError(QStringLiteral("package item skipped, it would land outside the staging folder: %1").arg(path));
            continue;
        }
        TStagedItem item;
        item.rel = rel;
        item.dest = stagingFolder + rel;
        if (const auto mode = archive.UnixMode(i))
            item.mode = static_cast<mode_t>((*mode & 0755) | 0600);
        plan.emplace(i, item);
    }

    std::vector<uint32_t> indices;
    for (const auto& entry : plan)
        indices.push_back(entry.first);
    TStagingTarget target(plan, [this] { Report(UpdateFileExtracting); });
    archive.Extract(indices, target);
    archive.Close();

    // Two items may name the same file ("a/./b" and "a/b"): the later one's data is staged, and
    // the file is listed once, where it first appeared.
    QStringList staged;
    for (const uint32_t index : target.Finished()) {
        const TStagedItem& item = plan.at(index);
        if (item.rel.compare(UpdaterExeName, Qt::CaseInsensitive) == 0)
            updaterSource = item.dest;
        else if (!staged.contains(item.dest))
            staged.append(item.dest);
    }
    return staged;
}

void StartClientUpdateRun(HWND window, qint32 stepIndex, const TUpdateEnvironment& environment)
{
    auto* run = new TClientUpdateThread;
    run->SetObjHandle(window);
    run->SetStepIndex(stepIndex);
    run->SetEnvironment(environment);
    run->Start();
}
