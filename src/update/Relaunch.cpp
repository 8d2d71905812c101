/*
 * Starts the updater program as a detached process and then lets the client shut down, with both
 * paths taken from the running executable in the short overload.
 */
#include "update/Relaunch.h"

#include "platform/CodePage.h"
#include "platform/ModulePath.h"
#include "settings/UnitGlobalVars.h"
#include "util/ErrorLog.h"

#include <QFileInfo>
#include <QProcess>

bool StartUpdater(const QString& updaterPath, const QString& appFolder, const QString& exeFileName)
{
    // Two separate arguments: a folder with spaces reaches the updater whole.
    const bool started = QProcess::startDetached(updaterPath, {appFolder, exeFileName}, appFolder);
    if (!started)
        WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("Relaunch: cannot start %1").arg(updaterPath)), true);
    return started;
}

void Relaunch(const QString& updaterPath, const QString& appFolder, const QString& exeFileName,
              const std::function<void()>& shutdownApplication)
{
    // The result is not examined here: a failed start leaves only the log line from StartUpdater,
    // and shutdown follows anyway. An empty function is skipped.
    StartUpdater(updaterPath, appFolder, exeFileName);
    if (shutdownApplication)
        shutdownApplication();
}

void Relaunch(const std::function<void()>& shutdownApplication)
{
    Relaunch(UpdaterExePath, GetModuleFolder(), QFileInfo(GetModuleFileName()).fileName(), shutdownApplication);
}
