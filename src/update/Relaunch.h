#pragma once
// Hands a staged update to the updater program and ends the client.
#include <QString>

#include <functional>

// Starts the updater directly, without a shell, with exactly two arguments: the client's folder
// (with trailing "/") and the client's executable file name. True when it started.
bool StartUpdater(const QString& updaterPath, const QString& appFolder, const QString& exeFileName);

// Starts the updater for the given client, then calls shutdownApplication whether or not the
// updater started.
void Relaunch(const QString& updaterPath, const QString& appFolder, const QString& exeFileName,
              const std::function<void()>& shutdownApplication);
// The same for the running client: UpdaterExePath, the executable's folder and file name.
void Relaunch(const std::function<void()>& shutdownApplication);
