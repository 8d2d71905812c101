// The main window's place in the start-up: once shown it locks itself, shows the login window
// modally, and after a successful login starts the update check (unless the system's package
// manager updates the client).
#include "app/MainFormUnit.h"

#include "ui_MainFormUnit.h"

#include "platform/AppTerminate.h"
#include "util/UserFolders.h"

#include <QDialog>
#include <QShowEvent>
#include <QTimer>

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window is no new start.
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::FormShow()
{
    if (!FShowLogin)
        return;
    setEnabled(false);
    FTimerLoginShow->setInterval(10);
    FTimerLoginShow->start();
}

void TMainForm::Timer_LoginShowTimer()
{
    FTimerLoginShow->stop();
    if (!FShowLogin || FShowLogin() != QDialog::Accepted) {
        TerminateApplication();
        return;
    }
    setEnabled(true);
    // A client of the system's package manager, or one whose folder this user cannot write, does
    // not update itself: no check, no download, nothing written into its folder. Its bottom
    // bar says where its updates come from.
    if (UpdatesFromPackageManager())
        return;
    ui->pnl_updateProcess->show();
    FUpdateProcess->StartFirstRun();
}
