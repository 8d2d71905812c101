#pragma once
// The main window's choices that outlast a run: the sort order, the size range, whether
// duplicates are hidden, and the window's last position. A UTF-8 text file of our own beside
// config.xml (so kept per user, as the recent searches are), one "name=value" line each, mode
// 0600, replaced as a whole on every save. A missing or unreadable file, or a line that does not
// read, leaves that choice unset.
#include <QPoint>
#include <QString>

#include <optional>

class TWindowChoices {
public:
    // A file larger than this (or not a regular file) is not read, and logged.
    static constexpr qint64 kMaxFileBytes = 4096;

    explicit TWindowChoices(QString fileName) : fileName_(std::move(fileName)) { }

    // Never raises.
    void Load();
    // False when the file could not be written; the choices in memory stay.
    bool Save() const;

    // The index of the choice in its box (from 0).
    std::optional<int> SortIndex;
    std::optional<int> SizeRangeIndex;
    std::optional<bool> HideDuplicates;
    // The window's top left corner on the desktop.
    std::optional<QPoint> Position;

private:
    QString fileName_;
};
