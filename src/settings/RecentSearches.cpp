#include "settings/RecentSearches.h"

#include "platform/CodePage.h"
#include "platform/SmallFiles.h"
#include "util/AsciiText.h"
#include "util/ErrorLog.h"

#include <QFile>
#include <QSaveFile>

void TRecentSearches::Load()
{
    items_.clear();
    QByteArray bytes;
    QString why;
    if (ReadSmallFile(fileName_, kMaxFileBytes, bytes, &why) == TSmallFileRead::Refused)
        WriteLogLine(ErrorLogName, ToAnsi(QStringLiteral("%1 is not read: %2").arg(fileName_, why)), true);
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString search = TrimControls(line).toString();
        if (!search.isEmpty() && !items_.contains(search))
            items_.append(search);
        if (items_.size() == kKept)
            break;
    }
}

bool TRecentSearches::Add(const QString& search)
{
    // A line break would split the search in two lines of the file.
    QString kept = TrimControls(search).toString();
    kept.replace(u'\n', u' ').replace(u'\r', u' ');
    if (kept.isEmpty())
        return true;
    items_.removeAll(kept);
    items_.prepend(kept);
    while (items_.size() > kKept)
        items_.removeLast();
    return Save();
}

bool TRecentSearches::Clear()
{
    items_.clear();
    return Save();
}

bool TRecentSearches::Save() const
{
    QSaveFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The user's searches are the user's alone.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    for (const QString& search : items_)
        file.write(search.toUtf8() + '\n');
    return file.commit();
}
