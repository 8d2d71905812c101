#pragma once
// The update check and installation, run on a worker thread in two runs. The first run
// (StepIndex 1) compares the running version with the maker's description and offers the
// update; the second (any other StepIndex, the main window uses 2) downloads the signed
// package, checks its signature and version, unpacks it into the staging folder, puts the new
// updater in place and writes the queue file. Each stage is reported to ObjHandle with
// UM_UPDATEPROCESS, wParam 2 and the stage code in lParam (TUpdateReport).
#include "platform/TThread.h"
#include "platform/WindowMessages.h"
#include "update/SevenZipArchive.h"
#include "update/UpdateEnvironment.h"

#include <QString>

#include <functional>

enum TUpdateReport : int {
    UpdateNotNeeded = 0,
    UpdateStaged = 1,
    UpdateCheckStarted = 2,
    UpdateDownloadStarted = 3,
    UpdateVerifyStarted = 4,
    UpdateFailed = 5,
    UpdateOffered = 6,
    UpdateUnpackStarted = 7,
    UpdateFileExtracting = 8,
    // The update's files could not be written (a full or read-only disk); nothing is left behind.
    UpdateWriteFailed = 9,
};

constexpr WPARAM kUpdateProcessWParam = 2;

class TClientUpdateThread : public TThread {
public:
    // Created suspended with ForceUpdate false and the environment of the settings.
    TClientUpdateThread();

    HWND ObjHandle() const { return FObjHandle; }
    void SetObjHandle(HWND value) { FObjHandle = value; }
    bool ForceUpdate() const { return FForceUpdate; }
    void SetForceUpdate(bool value) { FForceUpdate = value; }
    qint32 StepIndex() const { return FStepIndex; }
    void SetStepIndex(qint32 value) { FStepIndex = value; }
    const TUpdateEnvironment& Environment() const { return FEnvironment; }
    void SetEnvironment(const TUpdateEnvironment& value) { FEnvironment = value; }
    // Called on the run's thread with the package file's path once its signature and version
    // are checked, right before it is unpacked (tests change the file there).
    void SetPackageCheckedHook(std::function<void(const QString&)> hook) { FPackageChecked = std::move(hook); }

    // The running executable's version text; empty when it carries none.
    static QString GetCurrentVersion();

protected:
    void Execute() override;

private:
    void Run();
    void Report(TUpdateReport code);
    QStringList StagePackage(TUniqueFd package, QString& updaterSource);

    HWND FObjHandle = 0;
    bool FForceUpdate = false;
    qint32 FStepIndex = 0;
    TUpdateEnvironment FEnvironment;
    std::function<void(const QString&)> FPackageChecked;
};

// Starts a run for window: created, set up and started; it frees itself.
void StartClientUpdateRun(HWND window, qint32 stepIndex, const TUpdateEnvironment& environment);
