/*
 * Joins the four numbers of a file's version note with dots, or returns empty text.
 */
#include "util/FileVersion.h"

#include "platform/VersionNote.h"

QString GetFileVersionText(const QString& fileName)
{
    const auto note = ReadVersionNote(fileName);
    if (!note)
        return {};
    return QStringLiteral("%1.%2.%3.%4").arg((*note)[0]).arg((*note)[1]).arg((*note)[2]).arg((*note)[3]);
}
