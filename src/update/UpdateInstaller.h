#pragma once
// The updater's work: installing the files that a client staged for it. Used by the updater
// program; kept here so it can be tested in-process as well.
#include "update/ClientFolderLock.h"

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
//
// A journal in the update folder (app folder + "TW_tmp/install.journal"), written before the
// first file moves and at each phase, lets the next start finish or undo an installation that
// was cut off (FinishInterruptedInstallation): the client is always all old or all new. This
// first settles such an installation and removes leftovers (RemoveLeftovers).
bool InstallStagedUpdate(const QString& appFolder, const QString& queueFilePath, const TInstallLog& log);

// Settles an installation that was cut off, by its journal: finished when every new file is at
// hand, else undone. Unsettled when files could not be moved (the journal then stays for the
// next start).
enum class TInterruptedInstallation { None, Finished, Undone, Unsettled };
TInterruptedInstallation FinishInterruptedInstallation(const QString& appFolder, const QString& queueFilePath,
                                                       const TInstallLog& log);

// Whether an installation that was cut off is still unsettled (its journal is there).
bool InstallationUnsettled(const QString& appFolder);

// Removes what killed writers left in the client's folder: temporary files of config.xml
// ("config.xml.XXXXXX") and the installation's "*.twau-new" and "*.twau-old" files, unless an
// installation is still unsettled. Only while no client runs: a running client may be writing.
void RemoveLeftovers(const QString& appFolder, const TInstallLog& log);

// True when a process other than this one runs the executable at path.
bool IsExecutableRunning(const QString& path);

// Waits at most limit for the client to have ended: the folder lock taken exclusively (no client
// holds it any more) and no process running the client's executable (a client from before the
// lock holds none). True with the lock held exclusively; false, with the lock let go, when the
// client still runs at the limit. Logs once when it has to wait.
bool WaitForClientToEnd(TClientFolderLock& lock, const QString& exePath, std::chrono::milliseconds limit,
                        const TInstallLog& log);

// At the client's start, before any window: takes the client folder's lock, shared, for the
// client's whole run, waiting at most limit while an updater installs. When no other client or
// updater is at work, it first settles an installation that was cut off (settled, when given,
// says whether it did) and removes leftovers. False when the lock could not be had (the client
// then runs without it).
bool TakeClientFolder(TClientFolderLock& lock, const QString& appFolder, const QString& queueFilePath,
                      const TInstallLog& log, std::chrono::milliseconds limit, bool* settled = nullptr);

// Makes the client executable and starts it, without a shell, in its folder.
bool StartClient(const QString& appFolder, const QString& exeFileName);
