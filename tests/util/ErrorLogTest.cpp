#include "util/ErrorLog.h"
#include "platform/TThread.h"
#include "support/SmallDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class LogWriter : public TThread {
public:
    LogWriter(int id, int count) : id_(id), count_(count) { }

protected:
    void Execute() override
    {
        for (int i = 0; i < count_; ++i)
            WriteLogLine(ErrorLogName, "thread " + QByteArray::number(id_) + " line " + QByteArray::number(i), true);
    }

private:
    int id_;
    int count_;
};

// Every log file under base, concatenated.
QByteArray AllLogText(const QString& base)
{
    QByteArray all;
    QDir days(base + QStringLiteral("/Log"));
    for (const QString& day : days.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& file : QDir(days.filePath(day)).entryList(QDir::Files)) {
            QFile f(days.filePath(day) + QLatin1Char('/') + file);
            f.open(QIODevice::ReadOnly);
            all += f.readAll();
        }
    return all;
}

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogBaseFolder(dir.path()); }
    void TearDown() override { SetLogBaseFolder(QString()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ErrorLogTest, DatedLineGoesToTheDayFolderAndMinuteFile)
{
    const QDateTime before = QDateTime::currentDateTime();
    WriteLogLine(ErrorLogName, "first", true);
    WriteLogLine(ErrorLogName, "", true);
    WriteLogLine(ErrorLogName, "\xD6\xD0", true); // code-page bytes stay as they are
    const QDateTime after = QDateTime::currentDateTime();

    QByteArray found;
    const bool sameMinute =
        before.toString(QStringLiteral("yyyyMMddHHmm")) == after.toString(QStringLiteral("yyyyMMddHHmm"));
    for (const QDateTime& t : sameMinute ? QList<QDateTime>{before} : QList<QDateTime>{before, after}) {
        QFile file(dir.path() + QStringLiteral("/Log/") + t.toString(QStringLiteral("yyyy-MM-dd"))
                   + QStringLiteral("/E1_") + t.toString(QStringLiteral("yyyy-MM-dd HH-mm")) + QStringLiteral(".log"));
        if (file.open(QIODevice::ReadOnly))
            found += file.readAll();
    }
    EXPECT_EQ(found, QByteArray("first\r\n\r\n\xD6\xD0\r\n"));
}

TEST_F(ErrorLogTest, LinesOfManyThreadsAllArrive)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 200;
    for (int t = 0; t < kThreads; ++t)
        (new LogWriter(t, kLines))->Start();
    ASSERT_TRUE(TThread::WaitForAll(std::chrono::seconds(60)));
    const QByteArray text = AllLogText(dir.path());
    const QList<QByteArray> lines = text.split('\n');
    EXPECT_EQ(lines.size(), kThreads * kLines + 1); // the last element follows the final LF
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            EXPECT_TRUE(text.contains("thread " + QByteArray::number(t) + " line " + QByteArray::number(i) + "\r\n"));
}

TEST_F(ErrorLogTest, UndatedWritesAppendToTheGivenPath)
{
    const QString path = dir.filePath(QStringLiteral("sub/folder/plain.log"));
    WriteLogLine(path, "one", false);
    WriteLogLine(path, "two", false);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("one\r\ntwo\r\n"));
    // A bare name has no folder: the line is dropped, nothing is raised.
    WriteLogLine(QStringLiteral("bare-name.log"), "lost", false);
    EXPECT_FALSE(QFile::exists(QStringLiteral("bare-name.log")));
}

// An unwritable log folder and a full disk: the line is lost, nothing is raised, the program goes on.
TEST_F(ErrorLogTest, UnwritableLogFolderDropsTheLineQuietly)
{
    if (::geteuid() != 0) {
        ::chmod(dir.path().toUtf8().constData(), 0500);
        WriteLogLine(ErrorLogName, "lost", true);
        ::chmod(dir.path().toUtf8().constData(), 0700);
        EXPECT_TRUE(AllLogText(dir.path()).isEmpty());
        return;
    }
    // Root writes through any mode bits: a read-only file system stands in.
    SmallDisk disk(dir.path(), 64);
    if (!disk.Mounted())
        GTEST_SKIP() << "root, and cannot mount a small file system here";
    ASSERT_TRUE(disk.MakeReadOnly(true));
    WriteLogLine(ErrorLogName, "lost", true);
    EXPECT_TRUE(AllLogText(dir.path()).isEmpty());

    ASSERT_TRUE(disk.MakeReadOnly(false));
    WriteLogLine(ErrorLogName, "kept", true);
    const QByteArray filler(48 * 1024, 'x');
    QFile fill(dir.filePath(QStringLiteral("fill")));
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
    while (fill.write(filler) > 0 && fill.flush()) { }
    fill.close();
    const QByteArray longLine(8 * 1024, 'y');
    WriteLogLine(ErrorLogName, longLine, true); // more than the full disk takes
    const QByteArray text = AllLogText(dir.path());
    EXPECT_TRUE(text.contains("kept\r\n"));
    EXPECT_FALSE(text.contains('y')) << "a cut line stayed in the log";
    EXPECT_TRUE(text.endsWith("\r\n"));
}

TEST_F(ErrorLogTest, LogPathThatIsAFileDropsTheLineQuietly)
{
    QFile blocker(dir.filePath(QStringLiteral("Log")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // "Log" is a file, so no folder can be made
    blocker.close();
    WriteLogLine(ErrorLogName, "lost", true);
    EXPECT_EQ(QFileInfo(blocker).size(), 0);
}
