/*
 * Saves the four endpoint settings before a test, gives it fresh paging globals, an empty result
 * list and its own log folder, and puts the settings back afterwards. NextCase and TearDown wait
 * for the worker threads before they touch these globals, so no search still runs while they
 * change.
 */
#include "SearchPassFixture.h"

#include "net/HttpCli.h"
#include "settings/UnitGlobalVars.h"
#include "util/ErrorLog.h"

void SearchPassFixture::SetUp()
{
    THttpCli::DefaultInactivityTimeoutSec = 1;
    statisticsUrl_ = StatisticsUrl;
    searchApiUrl_ = SearchApiUrl;
    siteRootUrl_ = SiteRootUrl;
    siteSearchUrl_ = SiteSearchUrl;
    FreshState();
}

void SearchPassFixture::NextCase()
{
    EXPECT_TRUE(WaitForSearchThreads());
    FreshState();
}

void SearchPassFixture::FreshState()
{
    // Replacing the pointer deletes the previous folder, so an earlier case's log lines don't show
    // up in LogLines().
    logDir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(logDir_->isValid());
    SetLogBaseFolder(logDir_->path());
    window_.Clear();
    // What the window does when a search starts.
    SearchMaxPage = 0;
    SearchTotalCount = 0;
    SearchCurPage = 1;
    SearchPassCount = 0;
    NextPageBusy = false;
    ClearSearchResultList();
}

void SearchPassFixture::TearDown()
{
    EXPECT_TRUE(WaitForSearchThreads());
    ClearSearchResultList();
    StatisticsUrl = statisticsUrl_;
    SearchApiUrl = searchApiUrl_;
    SiteRootUrl = siteRootUrl_;
    SiteSearchUrl = siteSearchUrl_;
    THttpCli::DefaultInactivityTimeoutSec = 30;
    THttpCli::DefaultMaxAnswerBytes = 256ll * 1024 * 1024;
    SetLogBaseFolder(QString());
}
