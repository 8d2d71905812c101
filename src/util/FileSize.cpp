#include "util/FileSize.h"

#include <QLocale>

namespace {

QString FormatUnit(double value, const char* unit)
{
    QString text = QString::number(value, 'f', 2);
    const QString point = QLocale::system().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text + QLatin1Char(' ') + QLatin1String(unit) + QLatin1Char(' ');
}

} // namespace

QString FormatFileSize(const QString& sizeText)
{
    // Sizes arrive as text from outside. Leading spaces and a sign are allowed. Sizes of 2 GiB
    // and more are read in 64 bits so that large files show their real size; text that is not
    // a number at all shows as 0 bytes.
    QString text = sizeText;
    while (text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    bool ok = false;
    qint64 size = text.toLongLong(&ok, 10);
    if (!ok)
        size = 0;

    if (size / 1073741824 > 0)
        return FormatUnit(size / 1073741824.0, "GB");
    if (size / 1048576 > 0)
        return FormatUnit(size / 1048576.0, "MB");
    if (size / 1024 > 0)
        return FormatUnit(size / 1024.0, "KB");
    return QString::number(size) + QLatin1String(" Byte(s) ");
}
