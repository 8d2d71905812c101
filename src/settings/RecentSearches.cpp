#include "settings/RecentSearches.h"

#include "settings/UserTextFile.h"
#include "util/AsciiText.h"

void TRecentSearches::Load()
{
    items_.clear();
    const QString text = ReadUserTextFile(fileName_, kMaxFileBytes);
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
    // Removing before prepending moves a repeated search to the front, so a full list of 20 loses
    // no other search.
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
    QByteArray text;
    for (const QString& search : items_)
        text += search.toUtf8() + '\n';
    return SaveUserTextFile(fileName_, text);
}
