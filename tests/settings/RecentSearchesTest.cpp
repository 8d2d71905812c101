// The recent searches: their order and limit, their file, and a file that cannot be written; and
// the window's remembered choices, kept the same way.
#include "settings/RecentSearches.h"
#include "settings/WindowChoices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives a marker text instead of no bytes, so a missing file cannot
// pass for an empty one.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

} // namespace

TEST(RecentSearches, NewestFirstWithoutRepeatsOrBlanksUpToTwenty)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("recent-searches.txt"));
    TRecentSearches recent(fileName);
    recent.Load();
    EXPECT_TRUE(recent.Items().isEmpty()) << "no file yet";
    // 25 different searches against a limit of 20: numbers 0 to 4 fall off the end, which leaves
    // 24 first and 5 last.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(recent.Add(QStringLiteral("search %1").arg(i)));
    ASSERT_EQ(recent.Items().size(), TRecentSearches::kKept);
    EXPECT_EQ(recent.Items().first(), QStringLiteral("search 24"));
    EXPECT_EQ(recent.Items().last(), QStringLiteral("search 5"));

    // Outer blanks are trimmed before the comparison, so this moves the held "search 10" to the
    // front instead of adding a second one. The blank search succeeds but adds nothing, and the
    // line break becomes a space.
    ASSERT_TRUE(recent.Add(QStringLiteral("  search 10\t")));
    ASSERT_TRUE(recent.Add(QStringLiteral("   ")));
    ASSERT_TRUE(recent.Add(QStringLiteral("two\nlines")));
    EXPECT_EQ(recent.Items().mid(0, 2), (QStringList{"two lines", "search 10"}));
    EXPECT_EQ(recent.Items().count(QStringLiteral("search 10")), 1);
    EXPECT_EQ(recent.Items().size(), TRecentSearches::kKept);

    // A second object shares nothing with the first but the file, so equal lists prove that
    // contents and order were written.
    TRecentSearches again(fileName);
    again.Load();
    EXPECT_EQ(again.Items(), recent.Items()) << "read back from the file";
    EXPECT_EQ(QFile::permissions(fileName),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
        << "the user's alone";

    ASSERT_TRUE(again.Clear());
    // The file must still exist, with no bytes in it: a deleted one would read as the marker.
    EXPECT_EQ(ReadAll(fileName), QByteArray());
}

TEST(RecentSearches, ReadsWhatItCanOfAStrangeFile)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("recent-searches.txt"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // CRLF and LF endings, an empty line, a blank one, a repeat and two bytes that are not UTF-8.
    // The repeat keeps its first place, and each bad byte becomes one U+FFFD.
    file.write("高清\r\n\n  \nbluray\n高清\n\xff\xfe\n");
    file.close();
    TRecentSearches recent(fileName);
    recent.Load();
    EXPECT_EQ(recent.Items(), (QStringList{QStringLiteral("高清"), "bluray", QStringLiteral("\uFFFD\uFFFD")}));
}

TEST(RecentSearches, AFileThatCannotBeWrittenIsReported)
{
    QTemporaryDir dir;
    // The file's folder is a plain file: nothing can be created there, whoever runs the test.
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile block(blocker);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    TRecentSearches recent(blocker + QStringLiteral("/recent-searches.txt"));
    EXPECT_FALSE(recent.Add(QStringLiteral("x")));
    // The list changes even though saving failed; the false result tells only of the file.
    EXPECT_EQ(recent.Items(), QStringList{"x"}) << "kept in memory";
    EXPECT_FALSE(recent.Clear());
}

// The window's choices: saved and read back, 0600; lines that do not read leave their choice unset.
TEST(WindowChoices, SavedReadBackAndBadLinesIgnored)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("window-choices.txt"));
    TWindowChoices choices(fileName);
    choices.Load();
    EXPECT_FALSE(choices.SortIndex || choices.SizeRangeIndex || choices.HideDuplicates || choices.Position)
        << "no file yet";
    choices.SortIndex = 3;
    // Index 0, and false further down, are real choices: they must come back as set, not as unset.
    choices.SizeRangeIndex = 0;
    choices.HideDuplicates = true;
    choices.Position = QPoint(-1200, 40);
    ASSERT_TRUE(choices.Save());
    // Qt also reports the current user's own rights, which are masked out here; a right for the
    // group or for others would still fail the comparison.
    EXPECT_EQ(QFile::permissions(fileName) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TWindowChoices again(fileName);
    again.Load();
    EXPECT_EQ(again.SortIndex, 3);
    EXPECT_EQ(again.SizeRangeIndex, 0);
    EXPECT_EQ(again.HideDuplicates, true);
    EXPECT_EQ(again.Position, QPoint(-1200, 40));
    choices.HideDuplicates = false;
    ASSERT_TRUE(choices.Save());
    // This object already holds true, so the false in the file has to replace it.
    again.Load();
    EXPECT_EQ(again.HideDuplicates, false);

    for (const char* bad :
         {"sort=-1\nsize=x\nposition=5\nduplicates=1\n", "sort=99999999999\nsize=\nposition=1,2,3\nduplicates=hidden\n",
          "position=2000000,1\n\0sort=1", "garbage"}) {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        // The first round starts with all four choices set by the previous load, so Load must also
        // unset what the file does not give, not just skip the bad lines.
        again.Load();
        EXPECT_FALSE(again.SortIndex || again.SizeRangeIndex || again.HideDuplicates || again.Position) << bad;
    }
}
