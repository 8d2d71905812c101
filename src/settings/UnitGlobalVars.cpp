#include "settings/UnitGlobalVars.h"

#include "platform/ModulePath.h"
#include "platform/TThread.h"
#include "util/TempDir.h"
#include "util/UserFolders.h"

#include <BuildSettings.h>

QString UpdaterExeName = QStringLiteral(QF_UPDATER_EXE_NAME);
QString MainExeName = QStringLiteral("Quillfen搜索.EXE");

namespace {

// The scheme and host of an endpoint, as the build set it. A test build (only) lets the
// environment variable QF_TEST_SERVER replace every one of them, so that the end-to-end tests
// point the client at a stand-in server on a port of their own.
QString Host(const char* builtIn)
{
#if QF_TEST_HOOKS
    const QByteArray testServer = qgetenv("QF_TEST_SERVER");
    // An empty variable counts as unset. The value needs a scheme and host without a trailing
    // slash, since the paths appended below begin with one.
    if (!testServer.isEmpty())
        return QString::fromUtf8(testServer);
#endif
    return QString::fromUtf8(builtIn);
}

} // namespace

QString LoginApiUrl = Host(QF_API_HOST) + QStringLiteral("/Login");
QString UpdateInfoUrl = Host(QF_WEB_HOST) + QStringLiteral("/Update/Client0.tw");
QString UpdatePackUrl = Host(QF_WEB_HOST) + QStringLiteral("/Update/Client0.twp");
QString RegisterPageUrl = Host(QF_FORUM_HOST) + QStringLiteral("/member.php?mod=tarnwickregister");
QString ForumLoginPageUrl = Host(QF_FORUM_HOST) + QStringLiteral("/member.php?mod=logging&action=login");
QString StatisticsUrl = Host(QF_API_HOST) + QStringLiteral("/Tongji");
QString SearchApiUrl = Host(QF_API_HOST) + QStringLiteral("/QuillfenSearch");

QString SiteRootUrl = Host(QF_SITE_ROOT);
QString SiteSearchUrl = Host(QF_SITE_ROOT) + QStringLiteral("/s.php?w=");

QString UpdateArchivePassword = QStringLiteral(QF_UPDATE_ARCHIVE_PASSWORD);

bool LoggedIn = false;
qint32 HandOverCount = 0;

qint32 UiFontSize = 8;
qint32 UiFontCharset = 1;
QString UiFontName = QStringLiteral("微软雅黑");

qint32 SearchTotalCount = 0;
qint32 SearchCurPage = 1;
qint32 SearchPassCount = 0;
qint32 SearchMaxPage = 0;
qint32 SearchPerPageCount = 10;
std::atomic<bool> NextPageBusy{false};

TSearchObjList* SearchResultList = new TSearchObjList;

QString UpdaterExePath = GetModuleFolder() + QStringLiteral(QF_UPDATER_EXE_NAME);
// A client that cannot write its folder (or that the package manager owns) loads the system's library.
QString ArchiveLibPath =
    UpdatesFromPackageManager() ? SystemArchiveLibPath() : GetModuleFolder() + QStringLiteral("7z.so");
QString UpdateQueueFilePath = GetUserPrivateDir() + QStringLiteral("_TWQ.txt");

void ClearSearchResultList()
{
    // Held until return, so no thread that takes the lock meets a pointer to a deleted record.
    TSearchObjList::Locked items(*SearchResultList);
    while (!items->empty()) {
        delete items->back();
        items->pop_back();
    }
}

void EmptySearchResultListAtProgramEnd()
{
    // Asked once, before the loop, so that the records are either all freed or all merely dropped.
    const bool workersDone = TThread::RunningCount() == 0;
    TSearchObjList::Locked items(*SearchResultList);
    while (!items->empty()) {
        if (workersDone)
            delete items->back();
        items->pop_back();
    }
}

void ApplyFontRule(const QString& osVersionText)
{
    // A match anywhere in the text counts, and case matters: "Windows XP Professional" gives
    // Tahoma, "windows xp" changes nothing.
    if (osVersionText.contains(QLatin1String("Windows XP")) || osVersionText.contains(QLatin1String("Windows 2003"))) {
        UiFontSize = 8;
        UiFontCharset = 134;
        UiFontName = QStringLiteral("Tahoma");
    }
}
