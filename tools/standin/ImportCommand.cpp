#include "Commands.h"

#include "CatalogueStore.h"
#include "CommandLine.h"
#include "Ed2kLinks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longer lines cannot hold a valid link (names have at most kMaxNameLength characters).
constexpr size_t kMaxLineBytes = 64 * 1024;
// Lines whose links are checked for duplicates together.
constexpr size_t kLinesPerBatch = 256;

// Lines of a file, each without its line break; a line longer than kMaxLineBytes is cut there
// and flagged, and the rest of it is skipped.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file) { }
    // Returns false only when no byte was left to read, so an empty line still counts as a line
    // and a last line without a line break is delivered. A read error also looks like the end
    // here; callers must ask Failed afterwards.
    bool Next(std::string& line, bool& tooLong)
    {
        line.clear();
        tooLong = false;
        int c;
        bool any = false;
        while ((c = getc_unlocked(file_)) != EOF) {
            // Counts skipped bytes and line breaks too, so that progress matches the position in
            // the file.
            ++bytes_;
            any = true;
            if (c == '\n')
                return true;
            if (line.size() < kMaxLineBytes)
                line += static_cast<char>(c);
            else
                tooLong = true;
        }
        return any;
    }
    bool Failed() const { return std::ferror(file_) != 0; }
    std::uint64_t Bytes() const { return bytes_; }

private:
    std::FILE* file_;
    std::uint64_t bytes_ = 0;
};

// A one-line progress bar on standard error, drawn only when that is a terminal.
class ProgressBar {
public:
    ProgressBar(std::string label, std::uint64_t totalBytes)
        : label_(std::move(label)), total_(totalBytes), shown_(isatty(STDERR_FILENO) != 0)
    {
    }
    ~ProgressBar() { Clear(); }
    void Update(std::uint64_t lines, std::uint64_t bytes)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // At most five redraws a second, so that drawing does not slow down the import of many
        // short lines.
        if (now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        // The carriage return draws over the previous text without erasing it. That works because
        // the percentage and line count never shrink, so the new text covers the old.
        std::string text = "\r" + label_ + " ";
        if (total_ > 0) {
            // Each mark stands for 4 percent: 300 of 1200 bytes give 25 percent, 6 "#" and 19
            // dots. The limit of 100 covers a file that grows while it is read.
            const int percent = static_cast<int>(std::min<std::uint64_t>(100, bytes * 100 / total_));
            text += "[" + std::string(static_cast<size_t>(percent / 4), '#')
                    + std::string(static_cast<size_t>(25 - percent / 4), '.') + "] " + std::to_string(percent) + "% ";
        }
        text += std::to_string(lines) + " lines";
        std::cerr << text << std::flush;
        drawn_ = true;
    }
    // Removes the bar (before other output, and at the end).
    void Clear()
    {
        // Returns to the line start and erases to its end; nothing is sent when no bar is on
        // screen, which keeps redirected output free of escape codes.
        if (drawn_)
            std::cerr << "\r\033[K" << std::flush;
        drawn_ = false;
    }

private:
    std::string label_;
    std::uint64_t total_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// A link's file as duplicates are told (the hash in capitals), without an allocation per link.
struct FileOfLink {
    std::array<char, 32> hash{};
    std::int64_t size = 0;
    explicit FileOfLink(const Ed2kFile& link) : size(link.size)
    {
        for (size_t i = 0; i < hash.size() && i < link.hashHex.size(); ++i)
            hash[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(link.hashHex[i])));
    }
    auto operator<=>(const FileOfLink& other) const = default;
};

struct FileCounts {
    std::uint64_t added = 0, duplicates = 0, bad = 0;
};

// Adds the links of one file in one transaction. False when the file cannot be read (then
// nothing of it is added).
bool ImportFile(CatalogueStore& store, const QString& path, FileCounts& counts)
{
    const bool standardInput = path == QLatin1String("-");
    const std::string label = standardInput ? std::string("(standard input)") : path.toStdString();
    std::FILE* file = standardInput ? stdin : std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!file) {
        std::cerr << "quillfen-standin import: " << label << ": " << std::strerror(errno) << "\n";
        return false;
    }
    struct stat status { };
    const std::uint64_t total =
        fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;

    bool readable = true;
    {
        ProgressBar progress(label, total);
        auto writer = store.BeginImport();
        LineReader reader(file);
        std::string line;
        bool tooLong = false;
        std::uint64_t number = 0;
        auto bad = [&](std::uint64_t at, const std::string& reason) {
            progress.Clear();
            std::cerr << label << ":" << at << ": " << reason << "\n";
            ++counts.bad;
        };
        // Lines are read a batch at a time, so that the catalogue is asked about the batch's
        // links in one go; then each line's link is added, or its fault reported, in the order of
        // the file.
        struct Line {
            std::uint64_t number = 0;
            Ed2kLine read;
        };
        std::vector<Line> batch;
        std::vector<FileKey> files;
        // Links of one file within the batch: each link's position points to the first of them,
        // whose flag tells whether one of them was added.
        std::vector<std::pair<FileOfLink, size_t>> sorted;
        std::vector<size_t> firstOfFile;
        std::vector<bool> fileAdded;
        auto addBatch = [&] {
            files.clear();
            sorted.clear();
            for (const Line& l : batch) {
                if (const auto* link = std::get_if<Ed2kFile>(&l.read)) {
                    sorted.emplace_back(FileOfLink(*link), files.size());
                    files.push_back({link->hashHex, link->size});
                }
            }
            const std::vector<bool> held = writer->HoldsEach(files);
            std::sort(sorted.begin(), sorted.end());
            firstOfFile.assign(files.size(), 0);
            for (size_t i = 0; i < sorted.size(); ++i)
                firstOfFile[sorted[i].second] = i > 0 && sorted[i].first == sorted[i - 1].first
                                                    ? firstOfFile[sorted[i - 1].second]
                                                    : sorted[i].second;
            fileAdded.assign(files.size(), false);
            size_t nextFile = 0;
            for (const Line& l : batch) {
                if (const auto* reason = std::get_if<std::string>(&l.read)) {
                    bad(l.number, *reason);
                    continue;
                }
                const auto* link = std::get_if<Ed2kFile>(&l.read);
                if (!link)
                    continue;
                const size_t file = nextFile++;
                if (held[file] || fileAdded[firstOfFile[file]]) {
                    ++counts.duplicates;
                    continue;
                }
                try {
                    writer->Add(link->name, link->size, link->hashHex, link->link);
                    ++counts.added;
                    fileAdded[firstOfFile[file]] = true;
                } catch (const std::invalid_argument& e) {
                    bad(l.number, e.what());
                }
            }
            batch.clear();
        };
        while (reader.Next(line, tooLong)) {
            ++number;
            progress.Update(number, reader.Bytes());
            if (tooLong)
                batch.push_back({number, "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes"});
            else
                batch.push_back({number, ReadEd2kLine(line)});
            if (batch.size() >= kLinesPerBatch)
                addBatch();
        }
        addBatch();
        progress.Clear();
        if (reader.Failed()) {
            std::cerr << "quillfen-standin import: " << label << ": reading failed after line " << number << " ("
                      << std::strerror(errno) << "); nothing of this file was added\n";
            readable = false;
            counts = FileCounts{};
        } else {
            writer->Commit();
        }
    }
    if (!standardInput)
        std::fclose(file);
    return readable;
}

} // namespace

int ImportCommand(const QStringList& args)
{
    CommandLine line("import");
    if (!line.Parse(args, 2, std::numeric_limits<qsizetype>::max()))
        return line.HelpShown() ? 0 : 2;
    const QStringList rest = line.Positional();
    const std::string database = line.Database();
    const DataFolder folder{std::filesystem::absolute(rest.first().toStdString())};
    bool allGood = true;
    try {
        auto store = OpenStore(StoreAddress{folder, database});
        for (qsizetype i = 1; i < rest.size(); ++i) {
            FileCounts counts;
            if (!ImportFile(*store, rest[i], counts)) {
                allGood = false;
                continue;
            }
            allGood &= counts.bad == 0;
            std::cout << (rest[i] == QLatin1String("-") ? std::string("(standard input)") : rest[i].toStdString())
                      << ": " << counts.added << " added, " << counts.duplicates << " duplicates skipped, "
                      << counts.bad << " bad lines" << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "quillfen-standin import: " << e.what() << "\n";
        return 1;
    }
    return allGood ? 0 : 1;
}
