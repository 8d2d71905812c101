#pragma once
// Reading 7z archives through 7-Zip's own shared library, loaded at run time from a full path.
// Every failure (library missing or not 7-Zip's, damaged archive, wrong password, a file that
// cannot be written) is raised as E7zError; nothing escapes into the library.
#include "platform/UniqueFd.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace sz {
struct IInArchive;
}

class E7zError : public std::runtime_error {
public:
    explicit E7zError(const QString& message) : std::runtime_error(message.toStdString()) { }
};

// An item's data could not be written (a full or read-only disk): no fault of the archive.
class E7zWriteError : public E7zError {
public:
    using E7zError::E7zError;
};

struct T7zLibrary;

// Where the items of one extraction go. Called on the extracting thread.
class T7zExtractTarget {
public:
    virtual ~T7zExtractTarget() = default;
    // Right before an item's data arrives: the file that receives it, opened for writing.
    // May raise; the extraction then stops and raises the same error.
    virtual TUniqueFd OpenItemOutput(uint32_t index) = 0;
    // After the item: ok is false when its data failed (wrong password, damaged data, a failed
    // write). The file is closed by then.
    virtual void ItemFinished(uint32_t index, bool ok) = 0;
};

class T7zArchive {
public:
    // Loads the library at libraryPath (a full path; loaded once per process and kept) and
    // creates the 7z format's reader.
    explicit T7zArchive(const QString& libraryPath);
    ~T7zArchive();
    T7zArchive(const T7zArchive&) = delete;
    T7zArchive& operator=(const T7zArchive&) = delete;

    // Opens the archive at the start of the file; data after the archive is allowed. The
    // password is handed to the library whenever it asks, during opening and extracting.
    void Open(const QString& archivePath, const QString& password);
    // The same for an open file, read from its start and closed with the archive; name is only
    // for messages.
    void Open(TUniqueFd file, const QString& password, const QString& name = QString());
    uint32_t ItemCount() const;
    bool IsFolder(uint32_t index) const;
    // The item's path inside the archive, "/"-separated, exactly as stored.
    QString ItemPath(uint32_t index) const;
    // Unix permission bits recorded for the item, when the archive holds any.
    std::optional<uint32_t> UnixMode(uint32_t index) const;
    // Extracts the given items in one pass (sorted, so a solid block is decoded once).
    // Raises when any item fails, E7zWriteError when its data could not be written; items
    // finished before that keep their files.
    void Extract(std::vector<uint32_t> indices, T7zExtractTarget& target);
    void Close();

private:
    const T7zLibrary& library_;
    sz::IInArchive* archive_ = nullptr;
    QString password_;
    bool open_ = false;
    uint32_t count_ = 0;
};
