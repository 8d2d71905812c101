/*
 * Checks that folding letter case and trimming go by fixed ASCII ranges, whatever Unicode says
 * about a character. Many cases sit right beside those ranges, where a slip of one would show.
 * Text and byte forms are held to the same rule, and bytes from 0x80 up have to come through
 * unchanged.
 */
#include "util/AsciiText.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

TEST(AsciiText, LowerFoldsOnlyAsciiLetters)
{
    struct Case {
        char16_t in;
        char16_t out;
    } cases[] = {
        {u'A', u'a'},           {u'Z', u'z'},       {u'M', u'm'},           {u'a', u'a'}, {u'z', u'z'},
        {u'@', u'@'},           {u'[', u'['},       {u'`', u'`'},           {u'{', u'{'}, {u'0', u'0'},
        {u'\0', u'\0'},         {u'\x7f', u'\x7f'}, {u'\u00c4', u'\u00c4'}, // Ä
        {u'\u212a', u'\u212a'},                                             // Kelvin sign
        {u'\u0130', u'\u0130'},                                             // capital I with dot
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsciiLower(c.in), c.out) << int(c.in);
        // Only ASCII fits the char form: cut down to a byte, the Kelvin sign 0x212a would be 0x2a,
        // an asterisk.
        if (c.in < 0x80) {
            EXPECT_EQ(AsciiLower(char(c.in)), char(c.out)) << int(c.in);
        }
    }
    // Bytes above ASCII (a double-byte character's halves) stay as they are.
    for (int b = 0x80; b <= 0xff; ++b)
        EXPECT_EQ(AsciiLower(char(b)), char(b)) << b;
}

TEST(AsciiText, SameTextFoldsAsciiLettersOnly)
{
    // @ is 0x40 and the backquote 0x60, so a comparison that merely ignores bit 0x20 would take
    // them for one letter. A null and an empty string count as equal; a closing line break counts
    // as a difference.
    struct Case {
        QString a;
        QString b;
        bool same;
    } cases[] = {
        {QString(), QString(), true},
        {QString(), QStringLiteral(""), true},
        {QStringLiteral("TABLE"), QStringLiteral("table"), true},
        {QStringLiteral("1.0.0.1a"), QStringLiteral("1.0.0.1A"), true},
        {QStringLiteral("!DOCTYPE"), QStringLiteral("!doctype"), true},
        {QStringLiteral("a"), QStringLiteral("ab"), false},
        {QStringLiteral("1.0.0.1"), QStringLiteral("1.0.0.1\r\n"), false},
        {QStringLiteral("@"), QStringLiteral("`"), false}, // one below A, one below a
        {QStringLiteral("["), QStringLiteral("{"), false}, // one above Z, one above z
        {QStringLiteral("Ä"), QStringLiteral("ä"), false},
        {QStringLiteral("k"), QStringLiteral("\u212a"), false}, // Kelvin sign
        {QStringLiteral("i"), QStringLiteral("\u0130"), false},
        {QStringLiteral("Ä.MP3"), QStringLiteral("Ä.mp3"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameAsciiText(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(SameAsciiText(c.b, c.a), c.same) << c.b.toStdString() << " / " << c.a.toStdString();
    }
}

TEST(AsciiText, SameBytesFoldAsciiLettersOnly)
{
    // The length 3 is given because a plain literal would end at the NUL, leaving only the a of
    // both texts to compare.
    struct Case {
        QByteArray a;
        QByteArray b;
        bool same;
    } cases[] = {
        {QByteArray(), QByteArray(), true},
        {"Kernel32.DLL GetModuleHandleA", "kernel32.dll getmodulehandlea", true},
        {"Section", "SECTION", true},
        {"abc", "abcd", false},
        {"@", "`", false},
        {"\xc4", "\xe4", false},         // Ä and ä in Latin-1: not folded
        {"\xb0\xc1", "\xb0\xe1", false}, // a double-byte character's trail byte
        {"\xb0\x41", "\xb0\x61", true},  // an ASCII letter after a lead byte is a letter here
        {QByteArray("a\0b", 3), QByteArray("A\0B", 3), true},
        {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameAsciiText(QByteArrayView(c.a), QByteArrayView(c.b)), c.same) << c.a.toHex().toStdString();
        EXPECT_EQ(SameAsciiText(QByteArrayView(c.b), QByteArrayView(c.a)), c.same) << c.b.toHex().toStdString();
    }
}

TEST(AsciiText, TrimControlsRemovesEverythingUpToTheSpace)
{
    // Only the ends are trimmed: 01 1f a 00 b 1f 20 becomes a 00 b, with the inner NUL kept.
    // Literals are split after an escape because \x1f directly followed by a would be read as one
    // longer escape.
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \t\r\n"), QString()},
        {QStringLiteral("word"), QStringLiteral("word")},
        {QStringLiteral("  two words \r\n"), QStringLiteral("two words")},
        {QString::fromUtf16(u"\x01\x1f"
                            u"a\x00"
                            u"b\x1f\x20",
                            7),
         QString::fromUtf16(u"a\x00"
                            u"b",
                            3)},
        // Characters above the space stay, also the ones other trimming takes for white space.
        {QStringLiteral("\x7f"
                        "a\x7f"),
         QStringLiteral("\x7f"
                        "a\x7f")},
        {QStringLiteral("\u00a0a\u3000"), QStringLiteral("\u00a0a\u3000")},
        {QStringLiteral("\u2028搜索 "), QStringLiteral("\u2028搜索")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimControls(c.in).toString(), c.out) << c.in.toStdString();
        // The same table fits the byte form, as UTF-8 writes characters above ASCII with bytes
        // from 0x80 up only.
        const QByteArray bytes = c.in.toUtf8();
        EXPECT_EQ(TrimControls(QByteArrayView(bytes)).toByteArray(), c.out.toUtf8()) << c.in.toStdString();
    }
    // Bytes above ASCII are never trimmed: they may be half of a double-byte character.
    EXPECT_EQ(TrimControls(QByteArrayView("\xa1 x \xa1")).toByteArray(), QByteArray("\xa1 x \xa1"));
    // As a signed char 0x80 is -128, which a plain comparison with the space would trim.
    EXPECT_EQ(TrimControls(QByteArrayView(" \x80")).toByteArray(), QByteArray("\x80"));
}
