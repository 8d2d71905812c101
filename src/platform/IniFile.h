#pragma once
// Private-profile (INI) files: "[Section]" lines and "key=value" lines in the client's 8-bit code
// page, CR LF line ends. Sections and keys are found without regard to ASCII case; values are
// read with surrounding blanks and one pair of enclosing quotes removed. A missing or unreadable
// file reads as empty.
//
// Every write reads the file, changes the one value and puts the whole file back in one step: the
// new text goes to a temporary file in the same folder, which then replaces the old file by a
// rename, so a crash never leaves a cut-off file. Lines the writer does not touch stay as they
// were.
#include <QString>

#include <optional>
#include <stdexcept>
#include <sys/types.h>

// Raised when a value cannot be written; the message is "Unable to write to <file name>".
class EIniFileException : public std::runtime_error {
public:
    explicit EIniFileException(const QString& message);
    QString Message;
};

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& FileName() const { return fileName_; }

    // When set, every write leaves the file with this mode (0600 for files that hold secrets);
    // otherwise an existing file keeps its mode and a new one gets 0666 less the umask.
    std::optional<mode_t> FileMode;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal written "$FF" or "0xFF"; the default when absent or not a number.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // ReadInteger with the default as 0 or 1; any integer other than 0 is true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    // Writes "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);

    // Why the last read or write found the file unreadable (not a regular file, larger than
    // kMaxIniFileBytes): it then read as empty. Empty when the file was read or is missing.
    const QString& ReadProblem() const { return readProblem_; }

private:
    QString fileName_;
    mutable QString readProblem_;
};

// Far above any settings file of the client.
constexpr qint64 kMaxIniFileBytes = 1024 * 1024;

// Parses a whole integer as ReadInteger does; nothing when the text is not one.
std::optional<int> ParseIniInteger(const QString& text);
