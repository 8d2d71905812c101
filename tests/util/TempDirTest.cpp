/*
 * Checks where temporary and private files go, how a private folder is prepared, and which paths
 * and lists the global settings start with. The folder functions read environment variables, so
 * the tests point these at a temporary tree before each call. Choosing a private folder and
 * preparing one are tested apart: the first compares paths, the second looks at modes and refusals
 * on disk. The settings tests use the program's shared globals, including the one search result
 * list.
 */
#include "util/TempDir.h"
#include "platform/ModulePath.h"
#include "settings/UnitGlobalVars.h"
#include "support/ScopedEnv.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(GetTempDir, UsesTmpdirAndFallsBackToTheExecutablesFolder)
{
    const QByteArray saved = qgetenv("TMPDIR");
    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    EXPECT_EQ(GetTempDir(), dir.path() + QLatin1Char('/'));
    // The variable is set but names no existing folder, so the executable's folder is expected
    // instead.
    qputenv("TMPDIR", (dir.path() + QStringLiteral("/missing")).toUtf8());
    EXPECT_EQ(GetTempDir(), GetModuleFolder());
    // qgetenv gives an empty array both for an unset variable and for an empty one; either way the
    // variable is removed again.
    if (saved.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
}

// The user's own folder: the runtime folder when it is the user's alone, else a folder of ours
// in the cache folder, made closed to everyone else.
TEST(UserPrivateDir, IsTheRuntimeFolderOnlyWhenItIsTheUsersAlone)
{
    QTemporaryDir root;
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    const QString cache = root.filePath(QStringLiteral("cache"));
    const QString ours = cache + QStringLiteral("/quillfen/");
    ASSERT_TRUE(QDir().mkpath(runtime));
    const TScopedEnv cacheHome("XDG_CACHE_HOME", cache);

    struct Case {
        const char* name;
        // A function and not a plain string, because three cases share one folder and must set its
        // mode just before they are checked, not while the table is built.
        std::function<QString()> runtimeDir; // the value of XDG_RUNTIME_DIR
        QString expected;
    };
    const std::vector<Case> cases = {
        {"closed runtime folder",
         [&] {
             ::chmod(QFile::encodeName(runtime).constData(), 0700);
             return runtime;
         },
         runtime + QLatin1Char('/')},
        {"unset", [] { return QString(); }, ours},
        {"relative", [] { return QStringLiteral("runtime"); }, ours},
        {"open to others",
         [&] {
             ::chmod(QFile::encodeName(runtime).constData(), 0755);
             return runtime;
         },
         ours},
        {"a link to a closed folder",
         [&] {
             ::chmod(QFile::encodeName(runtime).constData(), 0700);
             // The folder behind the link was just put back to 0700, after the case before left it
             // at 0755, so only the link itself can cause the refusal.
             QFile::link(runtime, root.filePath(QStringLiteral("link")));
             return root.filePath(QStringLiteral("link"));
         },
         ours},
        {"missing", [&] { return root.filePath(QStringLiteral("missing")); }, ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir());
        EXPECT_EQ(GetUserPrivateDir(), c.expected);
    }
    const TScopedEnv noRuntime("XDG_RUNTIME_DIR", QString());
    const TScopedEnv noCache("XDG_CACHE_HOME", QString());
    // With neither XDG variable giving a folder, the path is built from HOME.
    const TScopedEnv home("HOME", root.filePath(QStringLiteral("home")));
    EXPECT_EQ(GetUserPrivateDir(), root.filePath(QStringLiteral("home/.cache/quillfen/")));
}

TEST(UserPrivateDir, PreparingMakesAClosedFolderAndRefusesAnyOther)
{
    QTemporaryDir root;
    const QString made = root.filePath(QStringLiteral("cache/quillfen"));
    QString why;
    EXPECT_TRUE(PreparePrivateFolder(made, &why)) << why.toStdString();
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(ModeOf(root.filePath(QStringLiteral("cache"))), 0700u); // the missing folder above it too

    // An existing folder of the user's own is repaired, not refused: 0777 must come back as 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(made).constData(), 0777), 0);
    EXPECT_TRUE(PreparePrivateFolder(made));
    EXPECT_EQ(ModeOf(made), 0700u); // closed again

    const QString file = root.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(PreparePrivateFolder(file, &why));
    EXPECT_TRUE(why.endsWith(QLatin1String("not a folder"))) << why.toStdString();

    // The link's target is the folder accepted above, so this shows that the link is judged and
    // not what it leads to.
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(made, link));
    EXPECT_FALSE(PreparePrivateFolder(link, &why));
    EXPECT_TRUE(why.endsWith(QLatin1String("not a folder"))) << why.toStdString();

    // The skip leaves the test here, so the checks above run for every user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString foreign = root.filePath(QStringLiteral("foreign"));
    ASSERT_TRUE(QDir().mkpath(foreign));
    // Set wide open on purpose: had the refusal still changed the mode, the last check would no
    // longer find 0777.
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_FALSE(PreparePrivateFolder(foreign, &why));
    EXPECT_TRUE(why.endsWith(QLatin1String("owned by another user"))) << why.toStdString();
    EXPECT_EQ(ModeOf(foreign), 0777u); // not ours to change
}

TEST(Settings, DerivedPathsLieInTheExecutablesAndTheUsersFolder)
{
    EXPECT_EQ(UpdaterExePath, GetModuleFolder() + QStringLiteral("TWAU.exe"));
    EXPECT_EQ(ArchiveLibPath, GetModuleFolder() + QStringLiteral("7z.so"));
    EXPECT_EQ(UpdateQueueFilePath, GetUserPrivateDir() + QStringLiteral("_TWQ.txt"));
    EXPECT_TRUE(SearchApiUrl.endsWith(QLatin1String("/QuillfenSearch")));
    EXPECT_TRUE(SiteSearchUrl.startsWith(SiteRootUrl));
    EXPECT_EQ(SearchPerPageCount, 10);
    EXPECT_EQ(SearchCurPage, 1);
    EXPECT_NE(SearchResultList, nullptr);
}

TEST(Settings, ClearingTheResultListFreesEveryRecord)
{
    // The records are handed to the list and not deleted here; the list is then used again after
    // the first clearing, before the second function empties it.
    for (int i = 0; i < 3; ++i)
        SearchResultList->Add(new TSearchObj);
    ClearSearchResultList();
    EXPECT_EQ(SearchResultList->Count(), 0u);
    SearchResultList->Add(new TSearchObj);
    EmptySearchResultListAtProgramEnd();
    EXPECT_EQ(SearchResultList->Count(), 0u);
}
