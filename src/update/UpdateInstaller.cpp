#include "update/UpdateInstaller.h"

#include "update/FileMoves.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kNewSuffix = QStringLiteral(".twau-new");
const QString kOldSuffix = QStringLiteral(".twau-old");

struct TInstallItem {
    QString staged; // in the staging folder
    QString target; // in the app folder
    bool placed = false;  // moved to target + kNewSuffix
    bool hadOld = false;  // the old target moved to target + kOldSuffix
    bool swapped = false; // the new file is at target
};

bool Rename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString LastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Gives the file at path a second name (a hard link); where the file system has none, the file
// is renamed instead.
bool KeepSecondName(const QString& path, const QString& secondName)
{
    const QByteArray from = QFile::encodeName(path), to = QFile::encodeName(secondName);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV)
        return false;
    return std::rename(from.constData(), to.constData()) == 0;
}

bool IsPlainFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The queue's entries as installation items; entries outside the staging folder are refused.
// Nothing when the queue file is refused.
std::optional<std::vector<TInstallItem>> ReadItems(const QString& appFolder, const QString& queueFilePath, const TInstallLog& log)
{
    std::vector<TInstallItem> items;
    QByteArray text;
    QString why;
    if (ReadUpdateQueueFile(queueFilePath, text, why) == TQueueRead::Refused) {
        log(QStringLiteral("queue file %1 refused: %2").arg(queueFilePath, why));
        return std::nullopt;
    }
    const QString staging = StagingFolderOf(appFolder);
    for (const QString& path : ParseUpdateQueue(text)) {
        const QString rel = path.startsWith(staging) ? ContainedRelativePath(path.mid(staging.size())) : QString();
        if (rel.isEmpty()) {
            log(QStringLiteral("refused, not in the staging folder: %1").arg(path));
            continue;
        }
        if (std::any_of(items.begin(), items.end(), [&](const TInstallItem& item) { return item.target == appFolder + rel; }))
            continue; // listed twice: installed once
        items.push_back(TInstallItem{staging + rel, appFolder + rel});
    }
    return items;
}

// Undoes whatever was done, last item first: new files go back to the staging folder, old
// files back to their places.
void RollBack(std::vector<TInstallItem>& items, const TInstallLog& log)
{
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        TInstallItem& item = *it;
        if (item.swapped) {
            // The new file keeps a second name, so that the old one can replace it in one step.
            if (KeepSecondName(item.target, item.target + kNewSuffix))
                item.placed = true;
            else
                log(QStringLiteral("cannot take back %1: %2").arg(item.target, LastError()));
        }
        if (item.hadOld && !Rename(item.target + kOldSuffix, item.target))
            log(QStringLiteral("cannot restore %1: %2").arg(item.target, LastError()));
        else if (item.hadOld)
            QFile::remove(item.target + kOldSuffix); // a rename between two names of one file leaves both
        else if (!item.hadOld && item.swapped && item.placed)
            QFile::remove(item.target); // there was no old file; the new one lives on as target + kNewSuffix
        if (item.placed && !Rename(item.target + kNewSuffix, item.staged))
            log(QStringLiteral("cannot return %1 to the staging folder: %2").arg(item.target + kNewSuffix, LastError()));
        item.swapped = item.hadOld = item.placed = false;
    }
}

// Puts every new file beside its target.
bool PlaceNewFiles(std::vector<TInstallItem>& items, const TInstallLog& log)
{
    for (TInstallItem& item : items) {
        if (!IsPlainFile(item.staged)) {
            log(QStringLiteral("staged file missing: %1").arg(item.staged));
            return false;
        }
        const QString folder = QFileInfo(item.target).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
            log(QStringLiteral("cannot create folder %1").arg(folder));
            return false;
        }
        if (QFileInfo(item.target).isDir()) {
            log(QStringLiteral("a folder stands where %1 goes").arg(item.target));
            return false;
        }
        QFile::remove(item.target + kNewSuffix); // leftovers of an earlier attempt
        QString error;
        if (!MoveFileReplacing(item.staged, item.target + kNewSuffix, error)) {
            log(error);
            return false;
        }
        item.placed = true;
    }
    return true;
}

// Moves each old file aside and the new one into its place.
bool SwapInNewFiles(std::vector<TInstallItem>& items, const TInstallLog& log)
{
    for (TInstallItem& item : items) {
        if (Exists(item.target)) {
            if (Exists(item.target + kOldSuffix))
                QFile::remove(item.target + kOldSuffix);
            // The old file stays at target as well until the new one replaces it, so target
            // is never missing, even when the updater is killed half-way.
            if (!KeepSecondName(item.target, item.target + kOldSuffix)) {
                log(QStringLiteral("cannot move the old %1 aside: %2").arg(item.target, LastError()));
                return false;
            }
            item.hadOld = true;
        }
        if (!Rename(item.target + kNewSuffix, item.target)) {
            log(QStringLiteral("cannot put the new %1 in place: %2").arg(item.target, LastError()));
            return false;
        }
        item.placed = false;
        item.swapped = true;
    }
    return true;
}

} // namespace

bool InstallStagedUpdate(const QString& appFolder, const QString& queueFilePath, const TInstallLog& log)
{
    std::optional<std::vector<TInstallItem>> read = ReadItems(appFolder, queueFilePath, log);
    if (!read)
        return false;
    std::vector<TInstallItem>& items = *read;
    if (items.empty()) {
        log(QStringLiteral("nothing to install from %1").arg(queueFilePath));
        QFile::remove(queueFilePath);
        return true;
    }
    if (!PlaceNewFiles(items, log) || !SwapInNewFiles(items, log)) {
        RollBack(items, log);
        log(QStringLiteral("installation failed; the old files are kept"));
        return false;
    }
    for (const TInstallItem& item : items) {
        if (item.hadOld)
            QFile::remove(item.target + kOldSuffix);
        log(QStringLiteral("installed %1").arg(item.target));
    }
    QFile::remove(queueFilePath);
    return true;
}

bool IsExecutableRunning(const QString& path)
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        if (pid == self || pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (exe == wanted)
            return true;
    }
    return false;
}

bool WaitForClientToEnd(TClientFolderLock& lock, const QString& exePath, std::chrono::milliseconds limit, const TInstallLog& log)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (bool first = true;; first = false) {
        if (lock.TryExclusive() && !IsExecutableRunning(exePath))
            return true;
        if (first)
            log(QStringLiteral("waiting for the client to end"));
        if (std::chrono::steady_clock::now() >= end) {
            lock.Release();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool TakeClientFolder(TClientFolderLock& lock, std::chrono::milliseconds limit)
{
    return lock.WaitShared(limit);
}

bool StartClient(const QString& appFolder, const QString& exeFileName)
{
    const QString client = appFolder + exeFileName;
    // Packages made on systems without permission bits carry none: the client must run.
    struct stat info {};
    const QByteArray path = QFile::encodeName(client);
    if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
        ::chmod(path.constData(), (info.st_mode & 07777) | S_IXUSR | ((info.st_mode & S_IRGRP) ? S_IXGRP : 0) | ((info.st_mode & S_IROTH) ? S_IXOTH : 0));
    return QProcess::startDetached(client, {}, appFolder);
}
