// The updater: started by the client with its folder (trailing "/") and its executable's file
// name once an update is staged. It waits for the client to end, installs the staged files
// listed in the queue file, and starts the client again. What it does goes to the client's log
// folder.
//
// The client has ended once the lock on its folder can be taken (see ClientFolderLock.h). The
// updater waits for that at most QF_UPDATER_WAIT_MS milliseconds (default five minutes); a
// client still running then keeps its files: nothing is installed, the queue stays, and no
// second client is started. Exit codes: 0 installed, 1 installation failed (the old files
// kept), 2 wrong arguments, 3 the client did not end.
#include "platform/CodePage.h"
#include "update/ClientFolderLock.h"
#include "update/UpdateInstaller.h"
#include "util/ErrorLog.h"
#include "util/TempDir.h"
#include "util/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace {

const QString kLogName = QStringLiteral("TWAU");
constexpr std::chrono::milliseconds kDefaultWait = std::chrono::minutes(5);

void Log(const QString& line)
{
    WriteLogLine(kLogName, ToAnsi(line), true);
}

std::chrono::milliseconds WaitLimit()
{
    bool ok = false;
    const qlonglong ms = qEnvironmentVariable("QF_UPDATER_WAIT_MS").toLongLong(&ok);
    return ok && ms >= 0 ? std::chrono::milliseconds(ms) : kDefaultWait;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        Log(QStringLiteral("expected the client's folder and file name, got %1 arguments").arg(argc - 1));
        return 2;
    }
    QString appFolder = QFile::decodeName(argv[1]);
    const QString exeName = QFile::decodeName(argv[2]);
    if (!appFolder.endsWith(QLatin1Char('/')))
        appFolder += QLatin1Char('/');
    if (!QDir::isAbsolutePath(appFolder) || !QFileInfo(appFolder).isDir() || exeName.isEmpty()
        || exeName.contains(QLatin1Char('/'))) {
        Log(QStringLiteral("not a client folder and file name: %1 %2").arg(appFolder, exeName));
        return 2;
    }
    // A portable client logs beside itself; otherwise the log is the user's (UserFolders.h).
    if (IsPortableInstallation())
        SetLogBaseFolder(appFolder);
    Log(QStringLiteral("update of %1 started").arg(appFolder + exeName));

    TClientFolderLock lock(appFolder);
    const std::chrono::milliseconds limit = WaitLimit();
    if (!lock.Opened() || !WaitForClientToEnd(lock, appFolder + exeName, limit, Log)) {
        Log(QStringLiteral("the client is still running after %1 ms; nothing is installed, the queue is kept")
                .arg(limit.count()));
        return 3;
    }

    // The client wrote the queue into the user's own folder (see UpdateQueueFilePath).
    const QString queue = GetUserPrivateDir() + QStringLiteral("_TWQ.txt");
    const bool installed = InstallStagedUpdate(appFolder, queue, Log);

    lock.Release();
    Log(QStringLiteral("starting %1").arg(appFolder + exeName));
    if (!StartClient(appFolder, exeName))
        Log(QStringLiteral("cannot start %1").arg(appFolder + exeName));
    return installed ? 0 : 1;
}
