#pragma once
// The client's settings and the globals that windows and threads share. Every setting is a
// compiled-in value (hosts come from the build, see BuildSettings.h); nothing is read from disk.
#include "settings/UnitTypeDefs.h"

#include <QString>
#include <atomic>

// File names inside an update package.
extern QString UpdaterExeName; // "TWAU.exe"
extern QString MainExeName;    // "Quillfen搜索.EXE"

// Endpoints of the maker's servers.
extern QString LoginApiUrl;
extern QString UpdateInfoUrl;
extern QString UpdatePackUrl;
extern QString RegisterPageUrl;
extern QString ForumLoginPageUrl;
extern QString StatisticsUrl;
extern QString SearchApiUrl;

// The resource site.
extern QString SiteRootUrl;   // scheme and host, no trailing "/"
extern QString SiteSearchUrl; // SiteRootUrl + "/s.php?w="

// The update package's password (a build setting; makers build packages with the same value).
extern QString UpdateArchivePassword;

// Window-thread flags.
extern bool LoggedIn;
extern qint32 HandOverCount;

// The main window's font.
extern qint32 UiFontSize;
extern qint32 UiFontCharset;
extern QString UiFontName;

// Paging state of the current search. Plain variables: the window writes them only while no
// search thread runs, and at most one search thread writes them at a time.
extern qint32 SearchTotalCount;
extern qint32 SearchCurPage;
extern qint32 SearchPassCount;
extern qint32 SearchMaxPage;
extern qint32 SearchPerPageCount;
extern std::atomic<bool> NextPageBusy;

// Owns every TSearchObj of the current search. Created before any window; lives for the run.
extern TSearchObjList* SearchResultList;

// Paths computed once at start-up: in the executable's folder, and the queue in a folder of the user's own.
extern QString UpdaterExePath;      // folder + "TWAU.exe"
extern QString ArchiveLibPath;      // folder + "7z.so", or the system's (UserFolders.h)
extern QString UpdateQueueFilePath; // GetUserPrivateDir() + "_TWQ.txt": a folder of the user alone

// Locks SearchResultList, frees its records (last first) and empties it. The window calls it
// when a new search starts, while no search thread runs.
void ClearSearchResultList();

// Program end: empties SearchResultList. The records are freed too when no worker thread is
// running any more; a worker still running may hold them, and then they are only removed.
void EmptySearchResultListAtProgramEnd();

// Applies the font rule to an OS version text: "Windows XP" or "Windows 2003" give Tahoma, 8
// points, character set 134; anything else keeps the settings.
void ApplyFontRule(const QString& osVersionText);
