#pragma once
// The updater's work: installing the files that a client staged for it. Used by the updater
// program; kept here so it can be tested in-process as well.
#include <QString>

#include <chrono>
#include <functional>

using TInstallLog = std::function<void(const QString& line)>;

// Moves every staged file listed in the queue file from the staging folder (app folder +
// "TW_tmp/tmp/") to the same relative place in the app folder, creating folders as needed.
// Old files are replaced only once every new file is in place beside its target; if any move
// fails, the old files are restored and the staged files go back to the staging folder. Listed
// paths outside the staging folder are refused and skipped. The queue file is removed after a
// successful installation. True on success (an absent or empty queue installs nothing).
bool InstallStagedUpdate(const QString& appFolder, const QString& queueFilePath, const TInstallLog& log);

// Waits until no process runs the executable at path (other than this one), at most timeout.
// True when none runs.
bool WaitForExecutableToEnd(const QString& path, std::chrono::milliseconds timeout);

// Makes the client executable and starts it, without a shell, in its folder.
bool StartClient(const QString& appFolder, const QString& exeFileName);
