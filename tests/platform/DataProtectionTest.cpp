// Per-user protection of the saved password.
#include "LoginTestSupport.h"

#include "platform/DataProtection.h"
#include "support/TestHelpers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST(DataProtection, RoundTripWithAPrivateKeyAndAFreshNonce)
{
    LoginTestEnvironment env;
    EXPECT_TRUE(UserDataKeyFileName().startsWith(env.KeyHome() + QStringLiteral("/quillfen/")));
    // The explicit length of 11 keeps the zero byte and what follows it; without it the array
    // would end after the 6 bytes before the zero.
    const QByteArray plain("p\xC3\xA4ss \x00word", 11);
    QByteArray first, second, back;
    ASSERT_TRUE(ProtectUserData(plain, first));
    ASSERT_TRUE(ProtectUserData(plain, second));
    // Equal plain texts must give different sealed bytes, yet both must open.
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains("word"));
    ASSERT_TRUE(UnprotectUserData(first, back));
    EXPECT_EQ(back, plain);
    ASSERT_TRUE(UnprotectUserData(second, back));
    EXPECT_EQ(back, plain);
    // Empty data is a valid input: sealing and opening succeed and give back nothing.
    ASSERT_TRUE(ProtectUserData(QByteArray(), first));
    ASSERT_TRUE(UnprotectUserData(first, back));
    EXPECT_TRUE(back.isEmpty());

    EXPECT_EQ(ModeOf(UserDataKeyFileName()), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(UserDataKeyFileName()).absolutePath()), 0700u);
    EXPECT_EQ(QFileInfo(UserDataKeyFileName()).size(), 32);
}

TEST(DataProtection, OnlyTheSameKeyOpensIntactData)
{
    // Declared outside the block so that it outlives the other user's environment.
    QByteArray sealed;
    {
        LoginTestEnvironment other;
        ASSERT_TRUE(ProtectUserData("secret", sealed));
    }
    LoginTestEnvironment env;
    QByteArray plain = "unchanged";
    // Another user's key, before and after this user has a key of their own.
    EXPECT_FALSE(UnprotectUserData(sealed, plain));
    // A failed attempt to open data must not create a key as a side effect.
    EXPECT_FALSE(QFileInfo::exists(UserDataKeyFileName()));
    QByteArray mine;
    ASSERT_TRUE(ProtectUserData("secret", mine));
    EXPECT_FALSE(UnprotectUserData(sealed, plain));
    EXPECT_EQ(plain, "unchanged");

    // Any changed byte, a cut-off copy, or bytes of another form.
    for (qsizetype i = 0; i < mine.size(); i += 7) {
        QByteArray changed = mine;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(UnprotectUserData(changed, plain)) << i;
    }
    EXPECT_FALSE(UnprotectUserData(mine.left(mine.size() - 1), plain));
    EXPECT_FALSE(UnprotectUserData(QByteArray(), plain));
    EXPECT_FALSE(UnprotectUserData("secret", plain));
}

TEST(DataProtection, ADamagedKeyIsNeverReplaced)
{
    LoginTestEnvironment env;
    QByteArray sealed;
    ASSERT_TRUE(ProtectUserData("secret", sealed));
    WriteFile(UserDataKeyFileName(), "short");
    QByteArray plain;
    EXPECT_FALSE(ProtectUserData("secret", sealed));
    EXPECT_FALSE(UnprotectUserData(sealed, plain));
    EXPECT_EQ(ReadFile(UserDataKeyFileName()), "short");
}
