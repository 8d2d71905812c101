// Text, size, version and OS subcommands.
#include "QfCommand.h"

#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "util/Base64.h"
#include "util/FileSize.h"
#include "util/FileVersion.h"
#include "util/OSVersion.h"
#include "util/Obscure.h"

#include <QFileInfo>

namespace {

// Returns false and leaves value alone unless exactly one argument came, so text with blanks has
// to be quoted in the shell.
bool OneArgument(const QfInvocation& call, QString& value)
{
    if (call.args.size() != 1)
        return false;
    value = call.args.first();
    return true;
}

int UrlEncode(const QfInvocation& call)
{
    QString text;
    if (!OneArgument(call, text))
        return Fail(QStringLiteral("usage: qftool urlencode TEXT"));
    // The encoder takes bytes, so the choice of UTF-8 is made here: "é" goes in as C3 A9.
    PrintLine(QString::fromLatin1(UrlEncodeAnsi(text.toUtf8())));
    return 0;
}

int Base64Encode(const QfInvocation& call)
{
    QString text;
    if (!OneArgument(call, text))
        return Fail(QStringLiteral("usage: qftool base64 encode TEXT"));
    // The text becomes code-page bytes before encoding: "中" is D6 D0 in GBK but E4 B8 AD in UTF-8,
    // so the output differs from Base64 made of UTF-8 text. Base64Decode reverses both steps.
    PrintLine(QString::fromLatin1(Base64EncodeAnsi(ToAnsi(text))));
    return 0;
}

int Base64Decode(const QfInvocation& call)
{
    QString text;
    if (!OneArgument(call, text))
        return Fail(QStringLiteral("usage: qftool base64 decode TEXT"));
    PrintLine(FromAnsi(Base64DecodeAnsi(text.toLatin1())));
    return 0;
}

int Obscure(const QfInvocation& call)
{
    QString text;
    if (!OneArgument(call, text))
        return Fail(QStringLiteral("usage: qftool obscure TEXT"));
    PrintLine(ObscureText(text));
    return 0;
}

int Unobscure(const QfInvocation& call)
{
    QString text;
    if (!OneArgument(call, text))
        return Fail(QStringLiteral("usage: qftool unobscure TEXT"));
    // The ends are swapped back first, with the line breaks still in place; only then are the CR
    // LF pairs dropped and the Base64 decoded to code-page bytes.
    QByteArray base64 = SwapObscuredEnds(text).toLatin1();
    base64.replace("\r\n", "");
    PrintLine(FromAnsi(Base64DecodeAnsi(base64)));
    return 0;
}

int FormatSize(const QfInvocation& call)
{
    QString text;
    if (!OneArgument(call, text))
        return Fail(QStringLiteral("usage: qftool formatsize TEXT"));
    PrintLine(FormatFileSize(text));
    return 0;
}

int Version(const QfInvocation& call)
{
    QString file;
    if (!OneArgument(call, file))
        return Fail(QStringLiteral("usage: qftool version FILE"));
    const QFileInfo info(file);
    // A folder, a missing file or an unreadable one ends here with exit code 1, so it is not
    // mistaken for a file without a version.
    if (!info.isFile() || !info.isReadable())
        return Fail(QStringLiteral("cannot read %1").arg(file));
    PrintLine(GetFileVersionText(file));
    return 0;
}

int OsVersion(const QfInvocation& call)
{
    const QStringList& a = call.args;
    if (a.size() < 4 || a.size() > 5)
        return Fail(QStringLiteral("usage: qftool osversion PLATFORMID MAJOR MINOR BUILD [SERVICEPACK]"));
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = a.at(i).toInt(&ok);
        // toInt refuses "6.1", "abc" and values beyond 32 bits; the first bad argument is named
        // and no version text is printed.
        if (!ok)
            return Fail(QStringLiteral("not a whole number: %1").arg(a.at(i)));
    }
    // Major, minor and build go into the build text; the platform id joins only in the second
    // call. "2 6 1 7601" passes 6, 1, 7601 here and then 2, 6, 1 with the resulting text. A
    // missing service pack becomes an empty byte array.
    const QByteArray build =
        FormatOSBuildText(numbers[1], numbers[2], numbers[3], a.size() == 5 ? ToAnsi(a.at(4)) : QByteArray());
    PrintLine(FormatOSVersionText(numbers[0], numbers[1], numbers[2], build));
    return 0;
}

const QfCommandRegistrar r1("urlencode", "urlencode TEXT             percent-encode the UTF-8 bytes of TEXT",
                            UrlEncode);
const QfCommandRegistrar r2("base64 encode", "base64 encode TEXT         Base64 of TEXT's code-page (GBK) bytes",
                            Base64Encode);
const QfCommandRegistrar r3("base64 decode", "base64 decode TEXT         decode Base64 to code-page (GBK) text",
                            Base64Decode);
const QfCommandRegistrar r4("obscure", "obscure TEXT               obscure TEXT as request fields are", Obscure);
const QfCommandRegistrar r5("unobscure", "unobscure TEXT             undo the obscuring", Unobscure);
const QfCommandRegistrar r6("formatsize", "formatsize TEXT            display text of a byte count", FormatSize);
const QfCommandRegistrar r7("version", "version FILE               four-part version of one of our executables",
                            Version);
const QfCommandRegistrar r8("osversion", "osversion PLATFORMID MAJOR MINOR BUILD [SERVICEPACK]   OS version text",
                            OsVersion);

} // namespace
