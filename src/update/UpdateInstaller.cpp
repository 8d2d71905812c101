#include "update/UpdateInstaller.h"

#include "platform/SmallFiles.h"
#include "platform/TestSteps.h"
#include "update/FileMoves.h"
#include "update/InstallJournal.h"
#include "update/UpdatePaths.h"
#include "update/UpdateQueue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kNewSuffix = QStringLiteral(".twau-new");
const QString kOldSuffix = QStringLiteral(".twau-old");
const QString kPartSuffix = QStringLiteral(".part"); // a copy across file systems on its way (FileMoves)
const QString kJournalName = QStringLiteral("install.journal");
const QString kJournalTempSuffix = QStringLiteral(".tmp");

// Marks a state that an updater killed on the way leaves behind (see TestSteps.h).
void Step(const char* name)
{
    ReachStep(name);
}

// One file of an installation. Where its new and old contents are shows how far it got; the
// journal's phase says which states are possible.
struct TInstallItem {
    QString rel;         // relative to the app folder and to the staging folder
    QString staged;      // in the staging folder
    QString target;      // in the app folder
    bool hadOld = false; // the app folder held a file at target before the installation
    QString New() const { return target + kNewSuffix; }
    QString Old() const { return target + kOldSuffix; }
};

struct TJournal {
    TInstallPhase phase = TInstallPhase::Place;
    std::vector<TInstallItem> items;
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
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Two names of one file.
bool SameFile(const QString& a, const QString& b)
{
    struct stat x {
    }, y{};
    return ::lstat(QFile::encodeName(a).constData(), &x) == 0 && ::lstat(QFile::encodeName(b).constData(), &y) == 0
           && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString JournalPath(const QString& appFolder)
{
    return UpdateFolderOf(appFolder) + kJournalName;
}

TInstallItem ItemFor(const QString& appFolder, const QString& rel)
{
    return TInstallItem{rel, StagingFolderOf(appFolder) + rel, appFolder + rel};
}

// Writes the journal in one step: a new file, made durable, renamed over the old one.
bool WriteJournal(const QString& appFolder, TInstallPhase phase, const std::vector<TInstallItem>& items,
                  const TInstallLog& log)
{
    TInstallJournal journal{phase, {}};
    for (const TInstallItem& item : items)
        journal.files.push_back(TJournalFile{item.rel, item.hadOld});
    const QByteArray text = FormatInstallJournal(journal);
    const QString path = JournalPath(appFolder);
    const QString temp = path + kJournalTempSuffix;
    const QByteArray tempName = QFile::encodeName(temp);
    ::unlink(tempName.constData());
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size() && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
    }
    ok = ok && Rename(temp, path);
    if (!ok) {
        log(QStringLiteral("cannot write the installation journal %1: %2").arg(path, LastError()));
        ::unlink(tempName.constData());
        return false;
    }
    SyncFolder(UpdateFolderOf(appFolder));
    return true;
}

bool RemoveJournal(const QString& appFolder)
{
    const bool removed = ::unlink(QFile::encodeName(JournalPath(appFolder)).constData()) == 0 || errno == ENOENT;
    SyncFolder(UpdateFolderOf(appFolder));
    return removed;
}

// The journal of an installation that was cut off; nothing when there is none. A journal that
// cannot be understood is logged and removed: nothing can be done by it.
std::optional<TJournal> ReadJournal(const QString& appFolder, const TInstallLog& log)
{
    const QString path = JournalPath(appFolder);
    if (!Exists(path))
        return std::nullopt;
    // A journal that is no regular file, or larger than any the installer writes, is not read.
    QByteArray text;
    QString why;
    if (ReadSmallFile(path, 16 * 1024 * 1024, text, &why) == TSmallFileRead::Refused)
        log(QStringLiteral("the journal %1 is not read: %2").arg(path, why));
    const std::optional<TInstallJournal> read = ParseInstallJournal(text);
    if (!read) {
        log(QStringLiteral("installation journal %1 cannot be read; removed").arg(path));
        RemoveJournal(appFolder);
        return std::nullopt;
    }
    TJournal journal{read->phase, {}};
    for (const TJournalFile& entry : read->files) {
        TInstallItem item = ItemFor(appFolder, entry.rel);
        item.hadOld = entry.hadOld;
        journal.items.push_back(item);
    }
    return journal;
}

// The queue's entries as installation items; entries outside the staging folder are refused.
// Nothing when the queue file is refused.
std::optional<std::vector<TInstallItem>> ReadItems(const QString& appFolder, const QString& queueFilePath,
                                                   const TInstallLog& log)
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
        if (std::any_of(items.begin(), items.end(), [&](const TInstallItem& item) { return item.rel == rel; }))
            continue; // listed twice: installed once
        items.push_back(ItemFor(appFolder, rel));
    }
    return items;
}

// Puts the new file beside its target, unless it is there already.
bool PlaceItem(const TInstallItem& item, const TInstallLog& log)
{
    if (Exists(item.New()))
        return true;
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
    QString error;
    if (!MoveFileReplacing(item.staged, item.New(), error)) {
        log(error);
        return false;
    }
    Step("install.placed");
    return true;
}

// Puts the new file in its target's place, unless it is there already; the old file keeps a
// second name, so that the target is never missing and the old file can come back.
bool SwapItem(const TInstallItem& item, const TInstallLog& log)
{
    if (!Exists(item.New()))
        return true;
    if (item.hadOld && Exists(item.target) && !Exists(item.Old())) {
        if (!KeepSecondName(item.target, item.Old())) {
            log(QStringLiteral("cannot move the old %1 aside: %2").arg(item.target, LastError()));
            return false;
        }
        Step("install.old-kept");
    }
    if (!Rename(item.New(), item.target)) {
        log(QStringLiteral("cannot put the new %1 in place: %2").arg(item.target, LastError()));
        return false;
    }
    Step("install.swapped");
    return true;
}

// Brings the old file back to its target and the new one back to the staging folder, from
// whatever state the item is in; doing it again changes nothing.
bool UndoItem(const TInstallItem& item, const TInstallLog& log)
{
    if (item.hadOld && Exists(item.Old())) {
        // The target holds the new file when its ".twau-new" name is gone and it is not the old
        // file: it keeps that name, for the staging folder, before the old file replaces it.
        if (!Exists(item.New()) && Exists(item.target) && !SameFile(item.target, item.Old())) {
            if (!KeepSecondName(item.target, item.New())) {
                log(QStringLiteral("cannot take back %1: %2").arg(item.target, LastError()));
                return false;
            }
            Step("install.new-kept");
        }
        if (!Rename(item.Old(), item.target)) {
            log(QStringLiteral("cannot restore %1: %2").arg(item.target, LastError()));
            return false;
        }
        QFile::remove(item.Old()); // a rename between two names of one file leaves both
        Step("install.old-restored");
    } else if (!item.hadOld && Exists(item.target) && !QFileInfo(item.target).isDir()) {
        // A file new to the folder goes again; its content lives on under its ".twau-new" name.
        if (!Exists(item.New())) {
            if (!Rename(item.target, item.New())) {
                log(QStringLiteral("cannot take back %1: %2").arg(item.target, LastError()));
                return false;
            }
            Step("install.new-removed");
        } else if (SameFile(item.target, item.New())) {
            QFile::remove(item.target);
            Step("install.new-removed");
        }
    }
    if (Exists(item.New())) {
        if (IsPlainFile(item.staged)) {
            QFile::remove(item.New()); // both copies of a move across file systems
        } else {
            QString error;
            if (!QDir().mkpath(QFileInfo(item.staged).absolutePath())
                || !MoveFileReplacing(item.New(), item.staged, error)) {
                log(QStringLiteral("cannot return %1 to the staging folder: %2").arg(item.New(), error));
                return false;
            }
        }
        Step("install.new-returned");
    }
    return true;
}

// Carries an installation on from phase to its end. False when a step fails; the journal then
// still says where it stands.
bool RunForward(const QString& appFolder, const QString& queueFilePath, TJournal& journal, const TInstallLog& log)
{
    if (journal.phase == TInstallPhase::Place) {
        for (const TInstallItem& item : journal.items)
            if (!PlaceItem(item, log))
                return false;
        if (!WriteJournal(appFolder, TInstallPhase::Swap, journal.items, log))
            return false;
        journal.phase = TInstallPhase::Swap;
        Step("install.journal-swap");
    }
    if (journal.phase == TInstallPhase::Swap) {
        for (const TInstallItem& item : journal.items)
            if (!SwapItem(item, log))
                return false;
        if (!WriteJournal(appFolder, TInstallPhase::Clean, journal.items, log))
            return false;
        journal.phase = TInstallPhase::Clean;
        Step("install.journal-clean");
    }
    for (const TInstallItem& item : journal.items) {
        if (Exists(item.Old())) {
            QFile::remove(item.Old());
            Step("install.old-removed");
        }
    }
    QFile::remove(queueFilePath);
    Step("install.queue-removed");
    RemoveJournal(appFolder);
    Step("install.journal-removed");
    for (const TInstallItem& item : journal.items)
        log(QStringLiteral("installed %1").arg(item.target));
    return true;
}

// Undoes an installation, last file first. The queue stays, so that it can be installed again.
// False when a file cannot be brought back; the journal then stays for the next start.
bool RunBack(const QString& appFolder, TJournal& journal, const TInstallLog& log)
{
    if (journal.phase != TInstallPhase::Back) {
        if (!WriteJournal(appFolder, TInstallPhase::Back, journal.items, log))
            return false;
        journal.phase = TInstallPhase::Back;
        Step("install.journal-back");
    }
    bool undone = true;
    for (auto it = journal.items.rbegin(); it != journal.items.rend(); ++it)
        undone = UndoItem(*it, log) && undone;
    if (!undone)
        return false;
    RemoveJournal(appFolder);
    Step("install.journal-removed");
    return true;
}

// Whether every new file of an installation cut off while placing can still be had.
bool AllNewFilesAtHand(const TJournal& journal)
{
    return std::all_of(journal.items.begin(), journal.items.end(),
                       [](const TInstallItem& item) { return Exists(item.New()) || IsPlainFile(item.staged); });
}

void RemoveFile(const QString& path, const TInstallLog& log)
{
    if (IsPlainFile(path) && QFile::remove(path))
        log(QStringLiteral("removed the leftover %1").arg(path));
}

} // namespace

TInterruptedInstallation FinishInterruptedInstallation(const QString& appFolder, const QString& queueFilePath,
                                                       const TInstallLog& log)
{
    std::optional<TJournal> journal = ReadJournal(appFolder, log);
    if (!journal)
        return TInterruptedInstallation::None;
    const bool forward = journal->phase == TInstallPhase::Clean || journal->phase == TInstallPhase::Swap
                         || (journal->phase == TInstallPhase::Place && AllNewFilesAtHand(*journal));
    if (forward) {
        log(QStringLiteral("finishing an installation that was cut off"));
        if (RunForward(appFolder, queueFilePath, *journal, log))
            return TInterruptedInstallation::Finished;
    }
    log(QStringLiteral("undoing an installation that was cut off"));
    return RunBack(appFolder, *journal, log) ? TInterruptedInstallation::Undone : TInterruptedInstallation::Unsettled;
}

bool InstallationUnsettled(const QString& appFolder)
{
    return Exists(JournalPath(appFolder));
}

void RemoveLeftovers(const QString& appFolder, const TInstallLog& log)
{
    if (InstallationUnsettled(appFolder))
        return; // an installation not yet finished: its files are no leftovers
    RemoveFile(JournalPath(appFolder) + kJournalTempSuffix, log);
    // What a killed writer of config.xml leaves: its name and six characters (mkstemp).
    static const QRegularExpression configTemp(QStringLiteral("^config\\.xml\\.[A-Za-z0-9]{6}$"));
    for (const QString& name : QDir(appFolder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (configTemp.match(name).hasMatch())
            RemoveFile(appFolder + name, log);
    // The installation's own names, anywhere in the client's folder but the update folder.
    const QString updateFolder = UpdateFolderOf(appFolder);
    QDirIterator it(appFolder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(updateFolder))
            continue;
        if (path.endsWith(kNewSuffix) || path.endsWith(kOldSuffix) || path.endsWith(kNewSuffix + kPartSuffix))
            RemoveFile(path, log);
    }
}

bool InstallStagedUpdate(const QString& appFolder, const QString& queueFilePath, const TInstallLog& log)
{
    if (FinishInterruptedInstallation(appFolder, queueFilePath, log) == TInterruptedInstallation::Unsettled) {
        log(QStringLiteral("an earlier installation cannot be finished or undone; nothing more is installed"));
        return false;
    }
    RemoveLeftovers(appFolder, log);
    std::optional<std::vector<TInstallItem>> read = ReadItems(appFolder, queueFilePath, log);
    if (!read)
        return false;
    TJournal journal{TInstallPhase::Place, std::move(*read)};
    if (journal.items.empty()) {
        log(QStringLiteral("nothing to install from %1").arg(queueFilePath));
        QFile::remove(queueFilePath);
        return true;
    }
    for (TInstallItem& item : journal.items) {
        // The journal tells the installation's own ".twau-" names by the phase alone: no other
        // file may bear them.
        for (const QString& name : {item.New(), item.Old()}) {
            if (Exists(name) && !QFile::remove(name)) {
                log(QStringLiteral("cannot clear the way for %1: %2 stands there").arg(item.target, name));
                log(QStringLiteral("installation failed; the old files are kept"));
                return false;
            }
        }
        item.hadOld = Exists(item.target);
    }
    // Written before anything moves: from here on the next start knows what to finish or undo.
    if (!QDir().mkpath(UpdateFolderOf(appFolder))
        || !WriteJournal(appFolder, TInstallPhase::Place, journal.items, log)) {
        log(QStringLiteral("installation failed; the old files are kept"));
        return false;
    }
    Step("install.journal-place");
    if (RunForward(appFolder, queueFilePath, journal, log))
        return true;
    RunBack(appFolder, journal, log);
    log(QStringLiteral("installation failed; the old files are kept"));
    return false;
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

bool WaitForClientToEnd(TClientFolderLock& lock, const QString& exePath, std::chrono::milliseconds limit,
                        const TInstallLog& log)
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

bool TakeClientFolder(TClientFolderLock& lock, const QString& appFolder, const QString& queueFilePath,
                      const TInstallLog& log, std::chrono::milliseconds limit, bool* settled)
{
    if (settled)
        *settled = false;
    // Held exclusively, no other client and no updater is at work: what was cut off can be
    // settled now.
    if (lock.TryExclusive()) {
        const TInterruptedInstallation interrupted = FinishInterruptedInstallation(appFolder, queueFilePath, log);
        if (settled)
            *settled =
                interrupted == TInterruptedInstallation::Finished || interrupted == TInterruptedInstallation::Undone;
        if (interrupted != TInterruptedInstallation::Unsettled)
            RemoveLeftovers(appFolder, log);
    }
    return lock.WaitShared(limit);
}

bool StartClient(const QString& appFolder, const QString& exeFileName)
{
    const QString client = appFolder + exeFileName;
    // Packages made on systems without permission bits carry none: the client must run.
    struct stat info { };
    const QByteArray path = QFile::encodeName(client);
    if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
        ::chmod(path.constData(), (info.st_mode & 07777) | S_IXUSR | ((info.st_mode & S_IRGRP) ? S_IXGRP : 0)
                                      | ((info.st_mode & S_IROTH) ? S_IXOTH : 0));
    return QProcess::startDetached(client, {}, appFolder);
}
