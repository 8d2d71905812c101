#pragma once
// The searches a user ran last, newest first, at most kKept: a UTF-8 text file of our own, one
// search per line, beside config.xml (so kept per user as the saved login is). It is replaced
// as a whole on every change, never left half written.
#include <QString>
#include <QStringList>

class TRecentSearches {
public:
    static constexpr int kKept = 20;
    // A file larger than this (or not a regular file) is not read, and logged.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    explicit TRecentSearches(QString fileName) : fileName_(std::move(fileName)) { }

    // Never raises: a missing or unreadable file gives no searches; blank lines and lines past
    // kKept are left out.
    void Load();
    const QStringList& Items() const { return items_; }

    // Puts the search first (an equal one further down goes) and saves. Blank searches are not
    // kept. False when the file could not be written; the list in memory has the search anyway.
    bool Add(const QString& search);
    // Forgets every search and saves the empty list; false when the file could not be written.
    bool Clear();

private:
    bool Save() const;

    QString fileName_;
    QStringList items_;
};
