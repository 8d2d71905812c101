// The updater: started by the client with its folder (trailing "/") and its executable's file
// name once an update is staged. It waits for the client to end, installs the staged files
// listed in the queue file, and starts the client again. What it does goes to the client's log
// folder.
#include "platform/CodePage.h"
#include "update/UpdateInstaller.h"
#include "util/ErrorLog.h"
#include "util/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kLogName = QStringLiteral("TWAU");

void Log(const QString& line)
{
    WriteLogLine(kLogName, ToAnsi(line), true);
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
    if (!QDir::isAbsolutePath(appFolder) || !QFileInfo(appFolder).isDir() || exeName.isEmpty() || exeName.contains(QLatin1Char('/'))) {
        Log(QStringLiteral("not a client folder and file name: %1 %2").arg(appFolder, exeName));
        return 2;
    }
    SetLogBaseFolder(appFolder);
    Log(QStringLiteral("update of %1 started").arg(appFolder + exeName));

    if (!WaitForExecutableToEnd(appFolder + exeName, std::chrono::seconds(60)))
        Log(QStringLiteral("the client is still running; installing anyway"));

    // The client wrote the queue into the user's own folder (see UpdateQueueFilePath).
    const QString queue = GetUserPrivateDir() + QStringLiteral("_TWQ.txt");
    const bool installed = InstallStagedUpdate(appFolder, queue, Log);

    if (!StartClient(appFolder, exeName))
        Log(QStringLiteral("cannot start %1").arg(appFolder + exeName));
    return installed ? 0 : 1;
}
