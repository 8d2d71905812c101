#include "app/UnitGlobalVars.h"
#include "platform/ModulePath.h"
#include "util/TempDir.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(GetTempDir, UsesTmpdirAndFallsBackToTheExecutablesFolder)
{
    const QByteArray saved = qgetenv("TMPDIR");
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    EXPECT_EQ(GetTempDir(), dir.path() + QLatin1Char('/'));
    qputenv("TMPDIR", (dir.path() + QStringLiteral("/missing")).toUtf8());
    EXPECT_EQ(GetTempDir(), GetModuleFolder());
    if (saved.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

TEST(Settings, DerivedPathsLieInTheExecutablesFolder)
{
    EXPECT_EQ(UpdaterExePath, GetModuleFolder() + QStringLiteral("TWAU.exe"));
    EXPECT_EQ(ArchiveLibPath, GetModuleFolder() + QStringLiteral("7z.so"));
    EXPECT_TRUE(UpdateQueueFilePath.endsWith(QLatin1String("/_TWQ.txt")));
    EXPECT_TRUE(SearchApiUrl.endsWith(QLatin1String("/QuillfenSearch")));
    EXPECT_TRUE(SiteSearchUrl.startsWith(SiteRootUrl));
    EXPECT_EQ(SearchPerPageCount, 10);
    EXPECT_EQ(SearchCurPage, 1);
    EXPECT_NE(SearchResultList, nullptr);
}

TEST(Settings, ClearingTheResultListFreesEveryRecord)
{
    for (int i = 0; i < 3; ++i)
        SearchResultList->Add(new TSearchObj);
    ClearSearchResultList();
    EXPECT_EQ(SearchResultList->Count(), 0u);
    SearchResultList->Add(new TSearchObj);
    EmptySearchResultListAtProgramEnd();
    EXPECT_EQ(SearchResultList->Count(), 0u);
}
