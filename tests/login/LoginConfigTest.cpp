// config.xml: what a save writes and what the next start reads back.
#include "LoginTestSupport.h"

#include "login/LoginConfig.h"
#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/IniFile.h"
#include "util/Base64.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Reads one value from the LC section, still in its Base64 form; a missing key gives an empty
// array. Base64 is plain ASCII, so toLatin1 loses nothing.
QByteArray StoredValue(const QString& file, const QString& key)
{
    return TIniFile(file).ReadString(QStringLiteral("LC"), key, QString()).toLatin1();
}

} // namespace

TEST(LoginConfig, SavedLoginIsReadOnTheNextStart)
{
    LoginTestEnvironment env;
    EXPECT_EQ(LoginConfigFileName(), env.ConfigFile());
    SaveLoginConfig({QStringLiteral(" 用户 "), QStringLiteral("pass word"), true});

    // The name is plain Base64 of its code-page bytes, untrimmed; the password is protected.
    const QByteArray bytes = ReadFile(env.ConfigFile());
    const QByteArray name = Base64EncodeAnsi("\x20\xD3\xC3\xBB\xA7\x20");
    EXPECT_TRUE(bytes.startsWith("[LC]\r\n1=" + name + "\r\n2=")) << bytes.constData();
    EXPECT_TRUE(bytes.endsWith("\r\n3=1\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 4);
    const QByteArray sealed = Base64DecodeAnsi(StoredValue(env.ConfigFile(), QStringLiteral("2")));
    QByteArray plain;
    ASSERT_TRUE(UnprotectUserData(sealed, plain));
    EXPECT_EQ(plain, "pass word");
    EXPECT_FALSE(bytes.contains(Base64EncodeAnsi("pass word")));

    struct stat info { };
    stat(QFile::encodeName(env.ConfigFile()).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const TSavedLogin loaded = LoadLoginConfig();
    EXPECT_TRUE(loaded.SavePassword);
    EXPECT_EQ(loaded.UserName, QStringLiteral(" 用户 "));
    EXPECT_EQ(loaded.Password, QStringLiteral("pass word"));
}

TEST(LoginConfig, AnEarlierPlainPasswordIsReadAndProtectedAtTheNextSave)
{
    LoginTestEnvironment env;
    WriteFile(env.ConfigFile(), "[LC]\r\n1=YWJj\r\n2=" + Base64EncodeAnsi("old secret") + "\r\n3=1\r\n");
    const TSavedLogin loaded = LoadLoginConfig();
    EXPECT_EQ(loaded.UserName, QStringLiteral("abc"));
    EXPECT_EQ(loaded.Password, QStringLiteral("old secret"));
    SaveLoginConfig(loaded);
    const QByteArray stored = Base64DecodeAnsi(StoredValue(env.ConfigFile(), QStringLiteral("2")));
    EXPECT_NE(stored, "old secret");
    QByteArray plain;
    ASSERT_TRUE(UnprotectUserData(stored, plain));
    EXPECT_EQ(plain, "old secret");
    EXPECT_EQ(LoadLoginConfig().Password, QStringLiteral("old secret"));
}

TEST(LoginConfig, APasswordOfAnotherUserFallsBackToTheDecodedBytes)
{
    LoginTestEnvironment env;
    // This save must come before otherUser is built, because its constructor points the key folder
    // and the config folder at its own directories.
    SaveLoginConfig({QStringLiteral("abc"), QStringLiteral("secret"), true});
    const QByteArray stored = StoredValue(env.ConfigFile(), QStringLiteral("2"));
    // Another user (another key) reads the same file.
    LoginTestEnvironment otherUser;
    // QFile::copy does not overwrite, so a file already there has to go first.
    QFile::remove(otherUser.ConfigFile());
    QFile::copy(env.ConfigFile(), otherUser.ConfigFile());
    const TSavedLogin loaded = LoadLoginConfig();
    EXPECT_EQ(loaded.UserName, QStringLiteral("abc"));
    EXPECT_NE(loaded.Password, QStringLiteral("secret"));
    // The name is not protected and stays readable; the password becomes the protected bytes read
    // as code-page text.
    EXPECT_EQ(loaded.Password, FromAnsi(Base64DecodeAnsi(stored)));
}

TEST(LoginConfig, FieldsAreReadOnlyWhenTheBoxWasTicked)
{
    struct Case {
        QByteArray file;
        bool ticked;
        QString name;
    };
    const Case cases[] = {
        {"", false, QString()},
        {"[LC]\r\n1=YWJj\r\n2=YWJj\r\n3=0\r\n", false, QString()},
        {"[LC]\r\n1=YWJj\r\n2=YWJj\r\n", false, QString()},
        {"[LC]\r\n1=YWJj\r\n3=1\r\n", true, QStringLiteral("abc")},
        {"[LC]\r\n3=1\r\n", true, QString()},
        {"\xFF\xFE garbage \x00\x01", false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.constData());
        LoginTestEnvironment env;
        if (!c.file.isEmpty())
            WriteFile(env.ConfigFile(), c.file);
        const TSavedLogin loaded = LoadLoginConfig();
        EXPECT_EQ(loaded.SavePassword, c.ticked);
        EXPECT_EQ(loaded.UserName, c.name);
        if (!c.ticked) {
            EXPECT_TRUE(loaded.Password.isEmpty());
        }
    }
}

TEST(LoginConfig, AFolderThatCannotBeWrittenRaisesNamingTheFile)
{
    LoginTestEnvironment env;
    const QString folder = env.ConfigFolder() + QStringLiteral("/missing");
    SetLoginConfigFolder(folder);
    try {
        SaveLoginConfig({QStringLiteral("abc"), QStringLiteral("pw"), true});
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Unable to write to ") + folder + QStringLiteral("/config.xml"));
    }
}

TEST(LoginConfig, APasswordThatCannotBeProtectedIsNeverStoredInTheClear)
{
    LoginTestEnvironment env;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(UserDataKeyFileName()).absolutePath()));
    WriteFile(UserDataKeyFileName(), "damaged");
    EXPECT_THROW(SaveLoginConfig({QStringLiteral("abc"), QStringLiteral("secret"), true}), EProtectionFailed);
    const QByteArray bytes = ReadFile(env.ConfigFile());
    EXPECT_FALSE(bytes.contains("2="));
    EXPECT_FALSE(bytes.contains(Base64EncodeAnsi("secret")));
}
