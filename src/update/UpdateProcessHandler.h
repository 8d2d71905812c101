#pragma once
// What the main window does with the update thread's reports (UM_UPDATEPROCESS). The window
// owns one handler, gives it a view of the few things it touches, and calls UMUpdateProcess
// from its message handler; the handler works without the window for tests.
#include "platform/WindowMessages.h"
#include "update/UpdateEnvironment.h"

#include <QString>

// The main window as the update sees it.
class IUpdateProcessView {
public:
    virtual ~IUpdateProcessView() = default;
    virtual void SetUpdateStatusText(const QString& text) = 0; // text of pnl_updateProcess
    virtual void SetUpdateStatusVisible(bool visible) = 0;     // shows or hides pnl_updateProcess
    virtual void EnableFocusTimer() = 0;                       // enables Timer_SetFocus
    // Yes/No box with caption "提示" and information icon; true for Yes.
    virtual bool AskYesNo(const QString& text) = 0;
    // Information box with caption "提示".
    virtual void ShowInformation(const QString& text) = 0;
    // The window's handle, which receives the reports of the runs the handler starts.
    virtual HWND UpdateWindowHandle() const = 0;
    // Starts the updater and ends the application (the window's Relaunch).
    virtual void Relaunch() = 0;
};

class TUpdateProcessHandler {
public:
    explicit TUpdateProcessHandler(IUpdateProcessView& view,
                                   TUpdateEnvironment environment = TUpdateEnvironment::FromSettings());

    // After a successful login: shows the status panel and starts the first run.
    void StartFirstRun();
    // The message handler's body; reports with a wParam other than 2 are ignored.
    LRESULT UMUpdateProcess(WPARAM wParam, LPARAM lParam);

    static const QString CheckingText;    // report 2
    static const QString DownloadingText; // report 3
    static const QString VerifyingText;   // report 4
    static const QString ProcessingText;  // report 7
    static const QString UnpackingText;   // report 8
    static const QString FailedText;      // report 5
    static const QString WriteFailedText; // report 9
    static const QString OfferText;       // report 6
    // Shown in the bottom bar by a client that the system's package manager updates.
    static const QString PackageManagerText;

private:
    void EndWithoutRelaunch(bool clearText);

    IUpdateProcessView& view_;
    TUpdateEnvironment environment_;
    bool relaunched_ = false;
};
