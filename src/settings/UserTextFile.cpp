#include "settings/UserTextFile.h"

#include "platform/CodePage.h"
#include "platform/SmallFiles.h"
#include "util/ErrorLog.h"

#include <QSaveFile>

QString ReadUserTextFile(const QString& fileName, qint64 maxBytes)
{
    QByteArray bytes;
    QString why;
    if (ReadSmallFile(fileName, maxBytes, bytes, &why) == TSmallFileRead::Refused)
        WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("%1 is not read: %2").arg(fileName, why)), true);
    return QString::fromUtf8(bytes);
}

bool SaveUserTextFile(const QString& fileName, const QByteArray& text)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    file.write(text);
    return file.commit();
}
