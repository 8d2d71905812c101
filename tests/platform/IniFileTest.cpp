// The private-profile file layer: the text it writes, what it reads back, and safe replacement.
#include "LoginTestSupport.h"

#include "platform/IniFile.h"
#include "support/StepStops.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

// Drives TIniFile against real files in a fresh temporary folder and compares raw bytes, so line
// ends and key order count as much as values. A write is on disk when WriteString or WriteBool
// returns: the tests read the file straight afterwards, with no flush or close. Reading is checked
// over hand-written text, to cover forms the writer itself does not produce. The last test runs
// the writer through RunToStep, which kills it at a named step, and then looks at what is left in
// the folder.
TEST(IniFile, ANewFileHoldsTheSectionAndKeysInWriteOrderWithCrLf)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("config.xml")));
    ini.WriteString(QStringLiteral("LC"), QStringLiteral("1"), QStringLiteral("YWJj"));
    ini.WriteString(QStringLiteral("LC"), QStringLiteral("2"), QStringLiteral("c2VjcmV0"));
    ini.WriteBool(QStringLiteral("LC"), QStringLiteral("3"), true);
    EXPECT_EQ(ReadFile(ini.FileName()), "[LC]\r\n1=YWJj\r\n2=c2VjcmV0\r\n3=1\r\n");
    // Rewriting a key changes its line only.
    ini.WriteBool(QStringLiteral("lc"), QStringLiteral("3"), false);
    ini.WriteString(QStringLiteral("LC"), QStringLiteral("1"), QStringLiteral("5Lit"));
    // The write under "lc" landed in [LC]: section names match without regard to case, and the
    // header keeps its first spelling. Keys 1 and 3 change where they stand, so the order stays 1,
    // 2, 3.
    EXPECT_EQ(ReadFile(ini.FileName()), "[LC]\r\n1=5Lit\r\n2=c2VjcmV0\r\n3=0\r\n");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("config.xml")});
}

TEST(IniFile, WritingKeepsEveryOtherLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // The text has LF line ends, blanks around key 1, a blank line between sections and no line
    // end after z=1. Each of these shows up in the expected text below.
    WriteFile(path, "; note\n[Other]\nk=v\n\n[LC]\n 1 = old \nx=y\n\n[Last]\nz=1");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("LC"), QStringLiteral("1"), QStringLiteral("new"));
    ini.WriteString(QStringLiteral("LC"), QStringLiteral("2"), QStringLiteral("two"));
    ini.WriteString(QStringLiteral("Fresh"), QStringLiteral("a"), QStringLiteral("b"));
    // " 1 = old " is found as key 1 and rewritten without its blanks. Key 2 goes after x=y, before
    // the blank line that closes the section. [Fresh] is added at the end behind a blank line of
    // its own, and the whole file comes out with CRLF, even after z=1.
    EXPECT_EQ(
        ReadFile(path),
        "; note\r\n[Other]\r\nk=v\r\n\r\n[LC]\r\n1=new\r\nx=y\r\n2=two\r\n\r\n[Last]\r\nz=1\r\n\r\n[Fresh]\r\na=b\r\n");
}

TEST(IniFile, ReadsLikeThePrivateProfileCalls)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // LF-only lines, blanks, quotes, another case, a repeated section, a code-page value.
    WriteFile(path, "[lc]\n  Name =  spaced value  \nQuoted=\"in quotes\"\n;1=comment\nEmpty=\nGbk=\xD6\xD0\xCE\xC4\n"
                    "[LC]\nName=second section\n");
    const TIniFile ini(path);
    const QString s = QStringLiteral("LC");
    // "name" finds "Name", the blanks around the value are dropped, and the first [lc] section
    // wins over the repeated [LC].
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("name"), QStringLiteral("d")), QStringLiteral("spaced value"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Quoted"), QString()), QStringLiteral("in quotes"));
    // A key that is present without a value gives an empty string; the default is only for a key
    // that is not found.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Empty"), QStringLiteral("d")), QString());
    // The four stored bytes are not valid UTF-8, so the reader has to convert them from the code
    // page to get the two characters.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Gbk"), QString()), QStringLiteral("中文"));
    // The line ";1=comment" is a comment and must not be taken for key 1.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("1"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("None"), QStringLiteral("Name"), QStringLiteral("d")), QStringLiteral("d"));
    // A missing file reads like an empty one: the defaults come back and nothing is raised.
    const TIniFile missing(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_EQ(missing.ReadString(s, QStringLiteral("Name"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(missing.ReadBool(s, QStringLiteral("3"), false));
}

TEST(IniFile, BooleansAreIntegers)
{
    struct Case {
        QByteArray stored; // empty: the key is absent
        bool expected;
    };
    // The value must be a whole integer, and any non-zero one is true: "-1" and hexadecimal "$10"
    // are, "1x" is not a number. 99999999999 does not fit 32 bits and gives the default. As the
    // default here is false, zero and unreadable text look alike.
    const Case cases[] = {{"", false},     {"3=0", false},   {"3=1", true},   {"3=2", true},
                          {"3=-1", true},  {"3=abc", false}, {"3=1x", false}, {"3= 1 ", true},
                          {"3=$10", true}, {"3=0x0", false}, {"3=", false},   {"3=99999999999", false}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.constData());
        WriteFile(path, "[LC]\r\n" + c.stored + "\r\n");
        EXPECT_EQ(TIniFile(path).ReadBool(QStringLiteral("LC"), QStringLiteral("3"), false), c.expected);
    }
    WriteFile(path, "[LC]\r\n3=abc\r\n");
    // A default of true tells unreadable text from zero: "abc" gives the default back, not false.
    EXPECT_TRUE(TIniFile(path).ReadBool(QStringLiteral("LC"), QStringLiteral("3"), true));
}

TEST(IniFile, ModesOfNewAndExistingFiles)
{
    QTemporaryDir dir;
    TIniFile secret(dir.filePath(QStringLiteral("secret.ini")));
    secret.FileMode = 0600;
    secret.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(ModeOf(secret.FileName()), 0600u);

    // An existing file keeps its mode, unless the writer asks for one.
    const QString path = dir.filePath(QStringLiteral("plain.ini"));
    WriteFile(path, "[S]\r\n");
    // A write renames a new file over the old one, so the old mode lasts only if it is carried
    // over. 0640 differs from the 0600 asked for below, which keeps the two cases apart.
    chmod(QFile::encodeName(path).constData(), 0640);
    TIniFile plain(path);
    plain.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(ModeOf(path), 0640u);
    plain.FileMode = 0600;
    plain.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w"));
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(IniFile, AFailedWriteRaisesAndLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    // The folder does not exist.
    const QString missingFolder = dir.filePath(QStringLiteral("gone/config.xml"));
    TIniFile a(missingFolder);
    try {
        a.WriteString(QStringLiteral("LC"), QStringLiteral("1"), QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Unable to write to ") + missingFolder);
    }
    // The name is taken by a folder.
    const QString folderName = dir.filePath(QStringLiteral("config.xml"));
    ASSERT_TRUE(QDir().mkdir(folderName));
    EXPECT_THROW(TIniFile(folderName).WriteString(QStringLiteral("LC"), QStringLiteral("1"), QStringLiteral("x")),
                 EIniFileException);
    // The failed write must not have removed the folder to make room for the file.
    EXPECT_TRUE(QFileInfo(folderName).isDir());

    // A line break cannot smuggle in further keys, and the file stays as it was.
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    WriteFile(path, "[LC]\r\n1=a\r\n");
    // Written as it is, this value would end the line after "1=b" and add a key 3 with the value
    // 1.
    EXPECT_ANY_THROW(TIniFile(path).WriteString(QStringLiteral("LC"), QStringLiteral("1"), QStringLiteral("b\r\n3=1")));
    EXPECT_EQ(ReadFile(path), "[LC]\r\n1=a\r\n");
}

// A writer killed at any step of a write leaves the whole old file or the whole new one, never a
// part: killed before its temporary file exists, with that file empty, with the new text in it,
// and after the rename. A later write is not disturbed by the temporary file left behind.
TEST(IniFile, AWriterKilledAtAnyStepLeavesTheOldOrTheNewFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    const QString section = QStringLiteral("LC"), key = QStringLiteral("1");
    // Both values have the same length but differ in every character, so a mix of old and new text
    // cannot pass the comparisons below.
    const QString oldValue(100000, QLatin1Char('a')), newValue(100000, QLatin1Char('b'));
    const auto writeNew = [&] { TIniFile(path).WriteString(section, key, newValue); };
    writeNew();
    const QByteArray newText = ReadFile(path);
    const auto putOld = [&] { TIniFile(path).WriteString(section, key, oldValue); };
    putOld();
    const QByteArray oldText = ReadFile(path);
    // Hidden files are listed too, so a leftover temporary file shows up whatever its name begins
    // with.
    const auto othersInFolder = [&] {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("config.xml"));
        return names;
    };

    struct Case {
        const char* step;
        bool newInPlace;
        qint64 tempBytes; // -1: no temporary file
    };
    // The old file stays in place until the rename, which also uses up the temporary name: hence
    // no extra file in the last row.
    const Case cases[] = {{"ini.text-made", false, -1},
                          {"ini.temp-created", false, 0},
                          {"ini.temp-written", false, newText.size()},
                          {"ini.renamed", true, -1}};
    // The cases cover every step of a whole write.
    const TStepRun whole = RunToStep(writeNew, QString());
    ASSERT_TRUE(whole.exited);
    ASSERT_EQ(whole.exitCode, 0);
    QStringList caseSteps;
    for (const Case& c : cases)
        caseSteps.append(QString::fromLatin1(c.step));
    // A step added to the write without a row above makes this fail, so the table cannot fall
    // behind the writer.
    EXPECT_EQ(whole.steps, caseSteps);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Put back for each case, since a run killed after the rename leaves the new text in
        // place.
        putOld();
        const TStepRun run = RunToStep(writeNew, QString::fromLatin1(c.step));
        ASSERT_TRUE(run.killedAtStop) << run.steps.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(ReadFile(path), c.newInPlace ? newText : oldText);
        const QStringList others = othersInFolder();
        if (c.tempBytes < 0) {
            EXPECT_TRUE(others.isEmpty()) << others.join(QLatin1Char(' ')).toStdString();
            continue;
        }
        ASSERT_EQ(others.size(), 1) << others.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(others[0].startsWith(QLatin1String("config.xml."))) << others[0].toStdString();
        EXPECT_EQ(QFileInfo(dir.filePath(others[0])).size(), c.tempBytes);
        writeNew();
        EXPECT_EQ(ReadFile(path), newText);
        // The later write neither removes the leftover nor leaves a second file beside it.
        EXPECT_EQ(othersInFolder(), others);
        // Without this the next case would count one file too many: "ini.temp-written" would find
        // two instead of one.
        QFile::remove(dir.filePath(others[0]));
    }
}
