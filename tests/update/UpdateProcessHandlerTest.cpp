// What the main window does with each report, through the handler and a recording view.
#include "update/UpdateProcessHandler.h"
#include "UpdateFixtures.h"
#include "platform/TThread.h"
#include "platform/UserMessages.h"
#include "support/TestHelpers.h"
#include "update/Init7z.h"
#include "update/PackageVersion.h"
#include "update/UnitClientUpdateThread.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes the handler's calls into one list, with a prefix for the kind and the text after it.
// Comparing the whole list therefore checks order, wording and the absence of extra calls.
// UpdateWindowHandle() is a plain query and leaves no entry.
class TRecordingView final : public IUpdateProcessView {
public:
    void SetUpdateStatusText(const QString& text) override { calls.append(QStringLiteral("text:") + text); }
    void SetUpdateStatusVisible(bool visible) override
    {
        calls.append(visible ? QStringLiteral("show") : QStringLiteral("hide"));
    }
    void EnableFocusTimer() override { calls.append(QStringLiteral("focus")); }
    bool AskYesNo(const QString& text) override
    {
        calls.append(QStringLiteral("ask:") + text);
        return answer;
    }
    void ShowInformation(const QString& text) override { calls.append(QStringLiteral("info:") + text); }
    HWND UpdateWindowHandle() const override { return handle; }
    void Relaunch() override { calls.append(QStringLiteral("relaunch")); }

    QStringList calls;
    // Starts as No, so a test must set it to true before a question can lead to a second run.
    bool answer = false;
    HWND handle = 0;
};

} // namespace

TEST(UpdateProcessHandler, EachReportDoesItsPart)
{
    struct Case {
        LPARAM code;
        QStringList calls;
    };
    const std::vector<Case> cases = {
        {0, {QStringLiteral("text:"), QStringLiteral("hide"), QStringLiteral("focus")}},
        {1, {QStringLiteral("relaunch")}},
        {2, {QStringLiteral("text:正在检查更新,请稍后……")}},
        {3, {QStringLiteral("text:正在下载更新文件,请稍后……")}},
        {4, {QStringLiteral("text:正在校验更新,请稍后……")}},
        {5,
         {QStringLiteral("hide"), QStringLiteral("info:下载更新文件失败！请检查您的网络是否正常连接！"),
          QStringLiteral("focus")}},
        {6,
         {QStringLiteral("ask:检测到有新版本升级！是否继续升级？"), QStringLiteral("hide"),
          QStringLiteral("focus")}}, // answered No
        {7, {QStringLiteral("text:正在处理数据包,请稍后……")}},
        {8, {QStringLiteral("text:正在解压数据包,请稍后……")}},
        {9,
         {QStringLiteral("hide"), QStringLiteral("info:写入更新文件失败！请检查磁盘空间是否足够、程序文件夹是否可写！"),
          QStringLiteral("focus")}},
        {10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TRecordingView view;
        TUpdateProcessHandler handler(view, TUpdateEnvironment{});
        EXPECT_EQ(handler.UMUpdateProcess(kUpdateProcessWParam, c.code), 0);
        EXPECT_EQ(view.calls, c.calls);
        view.calls.clear();
        handler.UMUpdateProcess(1, c.code); // another wParam is ignored
        EXPECT_TRUE(view.calls.isEmpty());
    }
    EXPECT_EQ(TThread::RunningCount(), 0); // answering No starts nothing
}

// Both reports go to the same handler, since it is the handler that has to remember the first one.
// Two reports must leave a single entry in the list.
TEST(UpdateProcessHandler, RelaunchesOnlyOnce)
{
    TRecordingView view;
    TUpdateProcessHandler handler(view, TUpdateEnvironment{});
    handler.UMUpdateProcess(kUpdateProcessWParam, UpdateStaged);
    handler.UMUpdateProcess(kUpdateProcessWParam, UpdateStaged);
    EXPECT_EQ(view.calls, QStringList{QStringLiteral("relaunch")});
}

// The whole update as the main window sees it: first run, Yes, second run, relaunch.
TEST(UpdateProcessHandler, YesRunsTheSecondRunThroughToTheRelaunch)
{
    QTemporaryDir root;
    const QString appFolder = root.filePath(QStringLiteral("app")) + QLatin1Char('/');
    QDir().mkpath(appFolder);
    ASSERT_TRUE(Init7z(appFolder + QStringLiteral("7z.so")));
    TUpdateServer server;
    TTestKeys keys;
    const QByteArray package =
        MakePackage(Make7z(root.filePath(QStringLiteral("work")), root.filePath(QStringLiteral("work/a.7z")),
                           {{QStringLiteral("client/Quillfen搜索.EXE"), "new client"},
                            {QStringLiteral("client/TWAU.exe"), "new updater"}}),
                    QStringLiteral("9.0.0.0"));
    server.Put("/Update/Client0.tw", "9.0.0.0");
    server.Put("/Update/Client0.twp", package);
    server.Put("/Update/Client0.twp.sig", keys.Sign(package));

    const TUpdateEnvironment env = ClientUpdateEnvironment(appFolder, server.Url(QStringLiteral("/Update/")),
                                                           root.filePath(QStringLiteral("_TWQ.txt")), keys.publicKey);

    QObject window;
    TRecordingView view;
    view.answer = true;
    TUpdateProcessHandler handler(view, env);
    view.handle = RegisterWindowHandle(&window, [&handler](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return msg == UM_UPDATEPROCESS ? handler.UMUpdateProcess(wParam, lParam) : 0;
    });
    handler.StartFirstRun();
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.calls.contains(QStringLiteral("relaunch")); }));
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
    EXPECT_EQ(view.calls, (QStringList{
                              QStringLiteral("show"),
                              QStringLiteral("text:正在检查更新,请稍后……"),
                              QStringLiteral("ask:检测到有新版本升级！是否继续升级？"),
                              QStringLiteral("text:"),
                              QStringLiteral("show"),
                              QStringLiteral("text:正在下载更新文件,请稍后……"),
                              QStringLiteral("text:正在校验更新,请稍后……"),
                              QStringLiteral("text:正在处理数据包,请稍后……"),
                              QStringLiteral("text:正在解压数据包,请稍后……"),
                              QStringLiteral("text:正在解压数据包,请稍后……"),
                              QStringLiteral("relaunch"),
                          }));
    EXPECT_EQ(ReadFile(appFolder + QStringLiteral("TWAU.exe")), QByteArrayLiteral("new updater"));
}
