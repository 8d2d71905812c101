#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/SmallFiles.h"
#include "platform/TestSteps.h"
#include "platform/WholeTransfers.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

EIniFileException::EIniFileException(const QString& message)
    : std::runtime_error(message.toStdString()), Message(message)
{
}

namespace {

using Lines = QList<QByteArray>;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray TrimBlanks(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names are compared without regard to ASCII case only: bytes of the code page's double-byte
// characters must not be folded.
bool SameName(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a.at(i)) != AsciiLower(b.at(i)))
            return false;
    }
    return true;
}

// The lines of the file; none when it is missing or refused (problem then tells why).
Lines ReadLines(const QString& fileName, QString& problem)
{
    problem.clear();
    QByteArray text;
    if (ReadSmallFile(fileName, kMaxIniFileBytes, text, &problem) != TSmallFileRead::Read)
        return {};
    Lines lines = text.split('\n');
    // The text after the last line break is a line only when it holds something.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// The section's name when the line is a "[Section]" line.
bool SectionName(const QByteArray& line, QByteArray& name)
{
    const QByteArray trimmed = TrimBlanks(line);
    if (!trimmed.startsWith('['))
        return false;
    qsizetype close = trimmed.indexOf(']');
    // A missing bracket is tolerated: "[Main" and "[Main] x" both have close at 5 and give "Main".
    if (close < 0)
        close = trimmed.size();
    name = TrimBlanks(trimmed.mid(1, close - 1));
    return true;
}

// The key and the raw value when the line is a "key=value" line (comments start with ";").
bool KeyLine(const QByteArray& line, QByteArray& key, QByteArray& value)
{
    // The first equals sign splits the line: "a=b=c" has key "a" and value "b=c".
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return false;
    key = TrimBlanks(line.left(equals));
    if (key.startsWith(';'))
        return false;
    value = TrimBlanks(line.mid(equals + 1));
    return true;
}

struct Position {
    qsizetype sectionLine = -1; // the "[Section]" line
    qsizetype keyLine = -1;     // the "key=value" line
    qsizetype lastEntry = -1;   // the section's last non-blank line
};

// One pass finds both the entry and the place for a new one. For the lines "[A]", "x=1", "", "[B]"
// and section A, sectionLine is 0 and lastEntry 1, so a new key goes in at index 2, ahead of the
// blank line. When the section is missing, all three stay -1.
Position Find(const Lines& lines, const QByteArray& section, const QByteArray& key)
{
    Position found;
    bool inside = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray name;
        if (SectionName(lines.at(i), name)) {
            if (inside)
                break; // the first section of that name is the one used
            inside = SameName(name, section);
            if (inside) {
                found.sectionLine = i;
                found.lastEntry = i;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!TrimBlanks(lines.at(i)).isEmpty())
            found.lastEntry = i;
        QByteArray lineKey, value;
        // The first of duplicate keys counts; later ones only move lastEntry.
        if (found.keyLine < 0 && KeyLine(lines.at(i), lineKey, value) && SameName(lineKey, key))
            found.keyLine = i;
    }
    return found;
}

QByteArray Unquote(const QByteArray& value)
{
    // One outer pair is removed, and only when both ends match; the size test keeps a lone quote,
    // which is its own first and last character.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

mode_t CurrentUmask()
{
    // Read from /proc: setting the umask to read it back would race with other threads.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The value is octal: 0022 gives 022, and a new file then gets 0666 & ~022 = 0644.
            if (line.startsWith("Umask:"))
                return static_cast<mode_t>(std::strtoul(line.mid(6).trimmed().constData(), nullptr, 8));
        }
    }
    return 022;
}

// Closes and removes the temporary file unless it has been put in place.
class TempFile {
public:
    explicit TempFile(const QByteArray& target) : path_(target + ".XXXXXX")
    {
        // The temporary file lies beside the target because rename works only within one file
        // system.
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        created_ = fd_ >= 0;
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            close(fd_);
        if (created_)
            unlink(path_.constData());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool Opened() const { return fd_ >= 0; }
    bool Write(const QByteArray& bytes, mode_t mode)
    {
        // mkostemp makes the file with mode 0600 and fchmod ignores the umask, so the caller must
        // pass a mode with the umask already applied.
        if (fchmod(fd_, mode) != 0)
            return false;
        return WriteWhole(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) && fsync(fd_) == 0;
    }
    bool PutInPlace(const QByteArray& target)
    {
        const int fd = fd_;
        // Given up before close, so the destructor cannot close the descriptor a second time.
        // created_ stays set until rename succeeds, so a failure still removes the file.
        fd_ = -1;
        if (close(fd) != 0 || rename(path_.constData(), target.constData()) != 0)
            return false;
        created_ = false;
        return true;
    }

private:
    QByteArray path_;
    int fd_ = -1;
    bool created_ = false;
};

// A rename is sure to outlast a power loss only once the folder is synced. The result is ignored
// because the new file is already in place.
void SyncFolder(const QByteArray& target)
{
    const QByteArray folder = QFileInfo(QString::fromUtf8(target)).absolutePath().toUtf8();
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

// Takes "$1F" and "0x1F" as 31, anything else as decimal. The whole trimmed text must be a number
// that fits an int: "$FFFFFFFF", "12a" and an empty text give no value.
std::optional<int> ParseIniInteger(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else
        value = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName)
{
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const Lines lines = ReadLines(fileName_, readProblem_);
    const Position at = Find(lines, ToAnsi(section), ToAnsi(key));
    if (at.keyLine < 0)
        return defaultValue;
    QByteArray lineKey, value;
    KeyLine(lines.at(at.keyLine), lineKey, value);
    return FromAnsi(Unquote(value));
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = ReadString(section, key, QString());
    if (text.isEmpty())
        return defaultValue;
    return ParseIniInteger(text).value_or(defaultValue);
}

// Any integer but 0 is true; a word such as "true" is no integer and gives the default.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QByteArray sectionBytes = ToAnsi(section);
    const QByteArray keyBytes = ToAnsi(key);
    const QByteArray valueBytes = ToAnsi(value);
    // A line break would end the line early and let the rest read as further entries.
    for (const QByteArray* part : {&sectionBytes, &keyBytes, &valueBytes}) {
        if (part->contains('\n') || part->contains('\r'))
            throw std::invalid_argument("line break in an INI section, key or value");
    }

    Lines lines = ReadLines(fileName_, readProblem_);
    const Position at = Find(lines, sectionBytes, keyBytes);
    if (at.keyLine >= 0) {
        QByteArray lineKey, oldValue;
        KeyLine(lines.at(at.keyLine), lineKey, oldValue);
        lines[at.keyLine] = lineKey + '=' + valueBytes;
    } else if (at.sectionLine >= 0) {
        lines.insert(at.lastEntry + 1, keyBytes + '=' + valueBytes);
    } else {
        if (!lines.isEmpty() && !TrimBlanks(lines.last()).isEmpty())
            lines.append(QByteArray());
        lines.append('[' + sectionBytes + ']');
        lines.append(keyBytes + '=' + valueBytes);
    }
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";

    const EIniFileException failure(QStringLiteral("Unable to write to %1").arg(fileName_));
    const QByteArray target = QFile::encodeName(fileName_);
    struct stat existing { };
    const bool exists = stat(target.constData(), &existing) == 0;
    // A file the user may not change stays as it is, even where the folder would allow
    // replacing it.
    if (exists && (!S_ISREG(existing.st_mode) || access(target.constData(), W_OK) != 0))
        throw failure;
    mode_t mode = 0666 & ~CurrentUmask();
    if (FileMode)
        mode = *FileMode;
    else if (exists)
        mode = existing.st_mode & 07777;

    // The steps name the states a killed writer can leave behind (see TestSteps.h).
    ReachStep("ini.text-made");
    TempFile temp(target);
    if (!temp.Opened())
        throw failure;
    ReachStep("ini.temp-created");
    if (!temp.Write(text, mode))
        throw failure;
    ReachStep("ini.temp-written");
    if (!temp.PutInPlace(target))
        throw failure;
    ReachStep("ini.renamed");
    SyncFolder(target);
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
