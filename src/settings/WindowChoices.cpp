#include "settings/WindowChoices.h"

#include "settings/UserTextFile.h"

#include <QStringList>

namespace {

// A bounded number, so that no file makes a choice far outside anything a window shows.
constexpr int kMaxIndex = 1000;
constexpr int kMaxCoordinate = 1 << 20;

std::optional<int> ReadNumber(QStringView text, int limit)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < -limit || value > limit)
        return std::nullopt;
    return value;
}

std::optional<int> ReadIndex(QStringView text)
{
    const std::optional<int> value = ReadNumber(text, kMaxIndex);
    return value && *value >= 0 ? value : std::nullopt;
}

// "hide" or "show".
std::optional<bool> ReadFlag(QStringView text)
{
    const QStringView word = text.trimmed();
    if (word == u"hide")
        return true;
    if (word == u"show")
        return false;
    return std::nullopt;
}

std::optional<QPoint> ReadPoint(QStringView text)
{
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const std::optional<int> x = ReadNumber(text.left(comma), kMaxCoordinate);
    const std::optional<int> y = ReadNumber(text.mid(comma + 1), kMaxCoordinate);
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

} // namespace

void TWindowChoices::Load()
{
    SortIndex.reset();
    SizeRangeIndex.reset();
    HideDuplicates.reset();
    Position.reset();
    const QString text = ReadUserTextFile(fileName_, kMaxFileBytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringView name = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1);
        if (name == u"sort")
            SortIndex = ReadIndex(value);
        else if (name == u"size")
            SizeRangeIndex = ReadIndex(value);
        else if (name == u"duplicates")
            HideDuplicates = ReadFlag(value);
        else if (name == u"position")
            Position = ReadPoint(value);
    }
}

bool TWindowChoices::Save() const
{
    QByteArray text;
    if (SortIndex)
        text += "sort=" + QByteArray::number(*SortIndex) + '\n';
    if (SizeRangeIndex)
        text += "size=" + QByteArray::number(*SizeRangeIndex) + '\n';
    if (HideDuplicates)
        text += QByteArray("duplicates=") + (*HideDuplicates ? "hide" : "show") + '\n';
    if (Position)
        text += "position=" + QByteArray::number(Position->x()) + ',' + QByteArray::number(Position->y()) + '\n';
    return SaveUserTextFile(fileName_, text);
}
