#pragma once
// Which results of a search repeat an earlier one: two ed2k links name the same file when they
// carry the same hash and size, whatever names they give it. The first result of a file (in the
// order the results arrived) is the original, every later one a duplicate. A search's results
// are noted as they arrive, page after page, and as their fetched links come in.
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// The file an ed2k file link names: its hash (32 hexadecimal digits, in upper case here) and
// its size in bytes.
struct TEd2kFileKey {
    QString hash;
    quint64 size = 0;
    bool operator==(const TEd2kFileKey&) const = default;
};

// The key of "ed2k://|file|NAME|SIZE|HASH|..." (the scheme and "file" in any case); empty for
// any other text, so that a link that does not read is never a duplicate nor an original.
std::optional<TEd2kFileKey> Ed2kFileKeyOf(QStringView link);

class TDuplicateLinks {
public:
    // Notes that the result arrived as number `arrival` (from 0 in the search) has this link.
    // Returns the result that is a duplicate now: `arrival` itself when an earlier result has the
    // file, or the result that was the original so far when `arrival` came before it (a link
    // fetched late for an earlier result); empty when none is (also for a link that does not read).
    // Each result is to be noted once, with its first link.
    std::optional<std::size_t> Note(std::size_t arrival, QStringView link);
    // A new search.
    void Clear() { originals_.clear(); }

private:
    QHash<QString, std::size_t> originals_; // "HASH/SIZE" -> the arrival of the file's first result
};
