/*
 * Builds a Windows version text from a platform id, a version number and a build text. The
 * formatting functions depend on their arguments alone, and the two Get functions feed them fixed
 * values.
 */
#include "util/OSVersion.h"

#include "platform/CodePage.h"
#include "util/AsciiText.h"

#include <QLocale>

QString OSEditionText(int platformId, int major, int minor)
{
    bool ok = false;
    // The pair is read as one decimal number, so 5 and 1 become 5.1 and equal the literal below.
    // Trailing zeros vanish: 4 and 10 read as 4.1 and give "98".
    const double version = QLocale::c().toDouble(QString::asprintf("%d.%d", major, minor), &ok);
    auto is = [&](double v) { return ok && version == v; };
    switch (platformId) {
    case 0:
        return QStringLiteral("32");
    case 1:
        if (is(4.0))
            return QStringLiteral("95");
        if (is(4.1))
            return QStringLiteral("98");
        if (is(4.9))
            return QStringLiteral("Me");
        return QStringLiteral("9x");
    case 2:
        if (is(3.51))
            return QStringLiteral("NT 3.51");
        if (is(4.0))
            return QStringLiteral("NT 4.0");
        if (is(5.0))
            return QStringLiteral("2000");
        if (is(5.1))
            return QStringLiteral("XP");
        if (is(5.2))
            return QStringLiteral("2003");
        if (is(6.0))
            return QStringLiteral("Vista");
        if (is(6.1))
            return QStringLiteral("7");
        // An NT version outside the table, such as 6.2, has an empty edition.
        return {};
    default:
        return QStringLiteral("??");
    }
}

QByteArray FormatOSBuildText(int major, int minor, int build, const QByteArray& servicePack)
{
    // With an empty service pack the last space is trimmed: "5.1 build 2600". TrimControls returns
    // a view into the joined temporary, so the copy has to be made within this expression.
    return TrimControls(QByteArray::number(major) + '.' + QByteArray::number(minor) + " build "
                        + QByteArray::number(build) + ' ' + servicePack)
        .toByteArray();
}

QString FormatOSVersionText(int platformId, int major, int minor, const QByteArray& buildText)
{
    return QStringLiteral("Windows ") + OSEditionText(platformId, major, minor) + QStringLiteral("  ")
           + FromAnsi(buildText);
}

QByteArray GetOSBuildText()
{
    return {};
}

QString GetOSVersionText()
{
    return FormatOSVersionText(2, 0, 0, GetOSBuildText());
}
