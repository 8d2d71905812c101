/*
 * Checks where settings, state and cache files live, how files left beside the program move there,
 * and when updates are left to the package manager. The test programs run as a portable
 * installation, so the XDG rules are tested through a function that takes the folder kind and
 * skips that choice. Most tests work in a temporary home: the environment is set first, then files
 * are put in place, moved and read back. Tests that depend on ownership or write permission look
 * at the effective user first.
 */
#include "util/UserFolders.h"
#include "platform/ModulePath.h"
#include "support/ScopedEnv.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the missing parent folders too. A failed ASSERT ends only this helper, not the test that
// called it.
void Put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The marker text lets a comparison tell a missing file from an empty one.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A home of its own, with the three XDG variables set or left out.
struct UserHome {
    // Must stay the first member: members are initialised in the order of declaration, and home
    // takes its path from root.
    QTemporaryDir root;
    TScopedEnv home{"HOME", root.filePath(QStringLiteral("home"))};
    TScopedEnv config{"XDG_CONFIG_HOME", QString()};
    TScopedEnv state{"XDG_STATE_HOME", QString()};
    TScopedEnv cache{"XDG_CACHE_HOME", QString()};
    QString Home(const char* rest) const { return root.filePath(QStringLiteral("home/")) + QLatin1String(rest); }
};

} // namespace

// The test programs' folder is a portable installation, as every build folder is.
TEST(UserFolders, BuildFoldersArePortableAndKeepTheFilesBesideTheProgram)
{
    EXPECT_TRUE(IsPortableInstallation());
    for (TUserFolder kind : {TUserFolder::Config, TUserFolder::State, TUserFolder::Cache})
        EXPECT_EQ(UserFolder(kind), GetModuleFolder());
}

TEST(UserFolders, FollowTheXdgVariablesAndElseTheirDefaultsClosedToOthers)
{
    UserHome user;
    EXPECT_EQ(XdgUserFolder(TUserFolder::Config), user.Home(".config/quillfen/"));
    EXPECT_EQ(XdgUserFolder(TUserFolder::State), user.Home(".local/state/quillfen/"));
    EXPECT_EQ(XdgUserFolder(TUserFolder::Cache), user.Home(".cache/quillfen/"));
    // Nothing in the test makes these folders, so the lookups above must have done it, each with
    // mode 0700.
    for (const char* folder : {".config/quillfen", ".local/state/quillfen", ".cache/quillfen"})
        EXPECT_EQ(ModeOf(user.Home(folder)) & 0777, 0700u) << folder;

    const QString elsewhere = user.root.filePath(QStringLiteral("xdg"));
    // These override the empty values set by user for the same variables, while HOME still points
    // into the temporary tree.
    const TScopedEnv config("XDG_CONFIG_HOME", elsewhere + QStringLiteral("/c"));
    const TScopedEnv state("XDG_STATE_HOME", elsewhere + QStringLiteral("/s"));
    const TScopedEnv cache("XDG_CACHE_HOME", elsewhere + QStringLiteral("/k"));
    EXPECT_EQ(XdgUserFolder(TUserFolder::Config), elsewhere + QStringLiteral("/c/quillfen/"));
    EXPECT_EQ(XdgUserFolder(TUserFolder::State), elsewhere + QStringLiteral("/s/quillfen/"));
    EXPECT_EQ(XdgUserFolder(TUserFolder::Cache), elsewhere + QStringLiteral("/k/quillfen/"));
    // A relative value is no XDG folder: the default holds.
    const TScopedEnv relative("XDG_STATE_HOME", QStringLiteral("state"));
    EXPECT_EQ(XdgUserFolder(TUserFolder::State), user.Home(".local/state/quillfen/"));
}

TEST(UserFolders, EarlierFilesBesideTheProgramAreMovedOverOnce)
{
    UserHome user;
    QTemporaryDir program;
    const QString from = program.path() + QLatin1Char('/');
    // The settings and the recent searches belong in the config folder, the Log tree in the state
    // folder.
    Put(from + QStringLiteral("config.xml"), "[LC]\r\n3=1\r\n");
    Put(from + QStringLiteral("recent-searches.txt"), "old search\n");
    Put(from + QStringLiteral("Log/2026-12-31/E1_2026-12-31 23-59.log"), "a line\r\n");

    // Two single files and the Log tree with its one file make three entries.
    EXPECT_EQ(MoveEarlierUserFiles(from).size(), 3);
    EXPECT_EQ(Read(user.Home(".config/quillfen/config.xml")), "[LC]\r\n3=1\r\n");
    EXPECT_EQ(Read(user.Home(".config/quillfen/recent-searches.txt")), "old search\n");
    EXPECT_EQ(Read(user.Home(".local/state/quillfen/Log/2026-12-31/E1_2026-12-31 23-59.log")), "a line\r\n");
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral("config.xml")));
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral("Log")));

    // Once: a file found again later never replaces the user's own.
    Put(from + QStringLiteral("config.xml"), "[LC]\r\n3=0\r\n");
    // The user's copy says 3=1 and the new file 3=0, so the contents show which one was kept; the
    // new file also stays where it was.
    EXPECT_TRUE(MoveEarlierUserFiles(from).isEmpty());
    EXPECT_EQ(Read(user.Home(".config/quillfen/config.xml")), "[LC]\r\n3=1\r\n");
    EXPECT_TRUE(QFileInfo::exists(from + QStringLiteral("config.xml")));
}

// A folder that several users run the client from: another user's files stay where they are.
TEST(UserFolders, AnotherUsersEarlierFilesAreNotTaken)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    UserHome user;
    QTemporaryDir program;
    const QString theirs = program.filePath(QStringLiteral("recent-searches.txt"));
    Put(theirs, "their search\n");
    // The owner is changed only after the file is written; the folder around it still belongs to
    // the running user, so the file's owner alone decides.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    EXPECT_TRUE(MoveEarlierUserFiles(program.path()).isEmpty());
    EXPECT_EQ(Read(theirs), "their search\n");
    EXPECT_FALSE(QFileInfo::exists(user.Home(".config/quillfen/recent-searches.txt")));
}

TEST(UserFolders, APackageMarkOrAFolderTheUserCannotWriteMeansThePackageManagerUpdates)
{
    QTemporaryDir program;
    EXPECT_FALSE(UpdatesFromPackageManager(program.path()));
    Put(program.filePath(QStringLiteral("package-managed")), "");
    EXPECT_TRUE(UpdatesFromPackageManager(program.path()));
    // With the mark gone, the folder's permissions alone decide the next check.
    QFile::remove(program.filePath(QStringLiteral("package-managed")));
    if (::geteuid() != 0) { // root writes any folder
        ::chmod(QFile::encodeName(program.path()).constData(), 0500);
        // Mode 0500 lets the owner read and enter the folder but not write to it. The full mode is
        // given back right after.
        EXPECT_TRUE(UpdatesFromPackageManager(program.path()));
        ::chmod(QFile::encodeName(program.path()).constData(), 0700);
    }
    EXPECT_FALSE(UpdatesFromPackageManager());
}
