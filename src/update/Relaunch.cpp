#include "update/Relaunch.h"

#include "platform/CodePage.h"
#include "settings/UnitGlobalVars.h"
#include "util/ErrorLog.h"

#include <QProcess>

bool StartUpdater(const QString& updaterPath, const QString& appFolder, const QString& exeFileName)
{
    // Two separate arguments: a folder with spaces reaches the updater whole.
    const bool started = QProcess::startDetached(updaterPath, {appFolder, exeFileName}, appFolder);
    if (!started)
        WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("Relaunch: cannot start %1").arg(updaterPath)), true);
    return started;
}
