/*
 * Defines the program's shared state: addresses, paths, login and font settings, search paging and
 * the list of search results. The values are built before main runs, and main already reads one of
 * the paths when it takes the folder lock. At the end main stops the workers first and only then
 * empties the result list.
 */
#include "app/UnitGlobalVars.h"

#include "platform/ModulePath.h"
#include "platform/TThread.h"
#include "util/TempDir.h"

#include <BuildSettings.h>

QString UpdaterExeName = QStringLiteral(QF_UPDATER_EXE_NAME);
QString MainExeName = QStringLiteral("Quillfen搜索.EXE");

QString LoginApiUrl = QStringLiteral(QF_API_HOST "/Login");
QString UpdateInfoUrl = QStringLiteral(QF_WEB_HOST "/Update/Client0.tw");
QString UpdatePackUrl = QStringLiteral(QF_WEB_HOST "/Update/Client0.twp");
QString RegisterPageUrl = QStringLiteral(QF_FORUM_HOST "/member.php?mod=tarnwickregister");
QString ForumLoginPageUrl = QStringLiteral(QF_FORUM_HOST "/member.php?mod=logging&action=login");
QString StatisticsUrl = QStringLiteral(QF_API_HOST "/Tongji");
QString SearchApiUrl = QStringLiteral(QF_API_HOST "/QuillfenSearch");

QString SiteRootUrl = QStringLiteral(QF_SITE_ROOT);
QString SiteSearchUrl = QStringLiteral(QF_SITE_ROOT "/s.php?w=");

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

// Nothing is put between folder and file name, so GetModuleFolder must return its path with the
// separator at the end.
QString UpdaterExePath = GetModuleFolder() + QStringLiteral(QF_UPDATER_EXE_NAME);
QString ArchiveLibPath = GetModuleFolder() + QStringLiteral("7z.so");
QString UpdateQueueFilePath = GetUserPrivateDir() + QStringLiteral("_TWQ.txt");

void ClearSearchResultList()
{
    TSearchObjList::Locked items(*SearchResultList);
    while (!items->empty()) {
        // The list owns its objects: the pointer is deleted while back() still yields it, then
        // dropped.
        delete items->back();
        items->pop_back();
    }
}

void EmptySearchResultListAtProgramEnd()
{
    // Read once, before the loop. While a worker runs it may still use a result, so the pointers
    // are then dropped without deleting the objects.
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
    // A text naming neither system leaves the defaults above in place.
    if (osVersionText.contains(QLatin1String("Windows XP")) || osVersionText.contains(QLatin1String("Windows 2003"))) {
        UiFontSize = 8;
        UiFontCharset = 134;
        UiFontName = QStringLiteral("Tahoma");
    }
}
