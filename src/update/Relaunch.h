#pragma once
// Hands a staged update to the updater program (the window then ends the client).
#include <QString>

// Starts the updater directly, without a shell, with exactly two arguments: the client's folder
// (with trailing "/") and the client's executable file name. True when it started; a failure is
// logged.
bool StartUpdater(const QString& updaterPath, const QString& appFolder, const QString& exeFileName);
