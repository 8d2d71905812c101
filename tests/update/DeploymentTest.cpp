// Writing the archive library beside the client, and handing over to the updater.
#include "UpdateFixtures.h"
#include "support/TestHelpers.h"
#include "update/Init7z.h"
#include "update/Relaunch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Init7z, WritesTheLibraryOnlyWhenMissingOrDifferent)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("7z.so"));
    const QByteArray system = ReadFile(SystemLibraryPath());
    ASSERT_FALSE(system.isEmpty());

    ASSERT_TRUE(Init7z(target));
    EXPECT_EQ(ReadFile(target), system);

    // An equal file is left alone: same inode, same time.
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(Init7z(target));
    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), 1000000000);

    // A different file (an old or damaged copy) is replaced.
    for (const QByteArray& other : {QByteArrayLiteral("damaged"), system.left(system.size() - 1) + 'x'}) {
        ASSERT_TRUE(WriteFile(target, other));
        EXPECT_TRUE(Init7z(target));
        EXPECT_EQ(ReadFile(target), system);
    }

    // A folder that cannot take the file: nothing happens, nothing is raised.
    EXPECT_FALSE(Init7z(dir.filePath(QStringLiteral("no/such/folder/7z.so"))));
}

namespace {

// An updater stand-in that writes its arguments, one per line, next to itself.
QString MakeArgumentRecorder(const QString& path)
{
    WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(StartUpdater, StartsTheUpdaterWithTwoArguments)
{
    QTemporaryDir dir;
    const QString appFolder = dir.filePath(QStringLiteral("D Tools/Quill fen")) + QLatin1Char('/');
    QDir().mkpath(appFolder);
    const QString updater = MakeArgumentRecorder(appFolder + QStringLiteral("TWAU.exe"));
    EXPECT_TRUE(StartUpdater(updater, appFolder, QStringLiteral("Quillfen搜索.EXE")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return ReadFile(appFolder + QStringLiteral("args.txt")).endsWith('\n'); }));
    EXPECT_EQ(QString::fromUtf8(ReadFile(appFolder + QStringLiteral("args.txt"))),
              appFolder + QStringLiteral("\nQuillfen搜索.EXE\n"));
}

TEST(StartUpdater, AMissingUpdaterIsReportedAsNotStarted)
{
    QTemporaryDir dir;
    EXPECT_FALSE(
        StartUpdater(dir.filePath(QStringLiteral("TWAU.exe")), dir.path() + QLatin1Char('/'), QStringLiteral("x")));
}
