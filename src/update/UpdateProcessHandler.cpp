#include "update/UpdateProcessHandler.h"

#include "platform/TestSteps.h"
#include "update/UnitClientUpdateThread.h"

const QString TUpdateProcessHandler::CheckingText = QStringLiteral("正在检查更新,请稍后……");
const QString TUpdateProcessHandler::DownloadingText = QStringLiteral("正在下载更新文件,请稍后……");
const QString TUpdateProcessHandler::VerifyingText = QStringLiteral("正在校验更新,请稍后……");
const QString TUpdateProcessHandler::ProcessingText = QStringLiteral("正在处理数据包,请稍后……");
const QString TUpdateProcessHandler::UnpackingText = QStringLiteral("正在解压数据包,请稍后……");
const QString TUpdateProcessHandler::FailedText = QStringLiteral("下载更新文件失败！请检查您的网络是否正常连接！");
const QString TUpdateProcessHandler::WriteFailedText =
    QStringLiteral("写入更新文件失败！请检查磁盘空间是否足够、程序文件夹是否可写！");
const QString TUpdateProcessHandler::OfferText = QStringLiteral("检测到有新版本升级！是否继续升级？");
const QString TUpdateProcessHandler::PackageManagerText = QStringLiteral("更新由系统的软件包管理器提供");

// The view is kept by reference, so it must outlive the handler.
TUpdateProcessHandler::TUpdateProcessHandler(IUpdateProcessView& view, TUpdateEnvironment environment)
    : view_(view), environment_(std::move(environment))
{
}

void TUpdateProcessHandler::StartFirstRun()
{
    view_.SetUpdateStatusVisible(true);
    StartClientUpdateRun(view_.UpdateWindowHandle(), 1, environment_);
}

void TUpdateProcessHandler::EndWithoutRelaunch(bool clearText)
{
    // Without clearText the hidden panel keeps its last text, so whoever shows it again must set
    // or clear the text first.
    if (clearText)
        view_.SetUpdateStatusText(QString());
    view_.SetUpdateStatusVisible(false);
}

// The steps tell the end-to-end tests how the check after the login ended (see TestSteps.h).
LRESULT TUpdateProcessHandler::UMUpdateProcess(WPARAM wParam, LPARAM lParam)
{
    if (wParam != kUpdateProcessWParam)
        return 0;
    switch (lParam) {
    case UpdateNotNeeded:
        EndWithoutRelaunch(true);
        view_.EnableFocusTimer();
        ReachStep("update.not-needed");
        break;
    case UpdateStaged:
        // One relaunch per process, however often the report arrives.
        if (!relaunched_) {
            relaunched_ = true;
            view_.Relaunch();
        }
        break;
    case UpdateCheckStarted:
        view_.SetUpdateStatusText(CheckingText);
        break;
    case UpdateDownloadStarted:
        view_.SetUpdateStatusText(DownloadingText);
        break;
    case UpdateVerifyStarted:
        view_.SetUpdateStatusText(VerifyingText);
        break;
    case UpdateFailed:
    case UpdateWriteFailed:
        EndWithoutRelaunch(false);
        ReachStep("update.failed");
        view_.ShowInformation(lParam == UpdateWriteFailed ? WriteFailedText : FailedText);
        view_.EnableFocusTimer();
        break;
    case UpdateOffered:
        ReachStep("update.offered");
        if (view_.AskYesNo(OfferText)) {
            view_.SetUpdateStatusText(QString());
            view_.SetUpdateStatusVisible(true);
            StartClientUpdateRun(view_.UpdateWindowHandle(), 2, environment_);
        } else {
            EndWithoutRelaunch(false);
            view_.EnableFocusTimer();
        }
        break;
    case UpdateUnpackStarted:
        view_.SetUpdateStatusText(ProcessingText);
        break;
    case UpdateFileExtracting:
        view_.SetUpdateStatusText(UnpackingText);
        break;
    default:
        break;
    }
    return 0;
}
