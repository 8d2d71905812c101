#include "search/ResultPage.h"

#include "html/HtmlText.h"
#include "html/TclHtmlParser.h"
#include "platform/CodePage.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"
#include "util/ErrorLog.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The source of the tables that hold results, compared with ASCII letters folded.
const QString kResultTableSource = QStringLiteral(
    "table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" cellpadding=\"0\" "
    "cellspacing=\"0\"");

// The size phrase of a result: "文件大小：", a number, one white-space character and a unit.
// Compiled for UTF-8 without Unicode properties, so \d and \s are ASCII classes.
const char kSizePattern[] = "文件大小：((\\d+\\,\\d+\\.\\d+)|(\\d+\\.\\d+)|(\\d+))\\s[a-z,A-Z]+";

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled on first use, and initialisation of a local static is thread-safe. If compiling throws,
// the next call tries again. The pointer stays owned here; callers must not free it.
const pcre2_code* SizePattern()
{
    static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kSizePattern), PCRE2_ZERO_TERMINATED,
                                             PCRE2_UTF, &error, &offset, nullptr);
        if (!compiled)
            throw std::runtime_error("the size pattern does not compile");
        return std::unique_ptr<pcre2_code, CodeDeleter>(compiled);
    }();
    return code.get();
}

} // namespace

namespace {

// The size phrases and the table ends of one page, each found in one pass over it, so that the
// size of every cell is a look-up rather than a search of the rest of the page.
class TSizeIndex {
public:
    explicit TSizeIndex(const QString& html);
    QString SizeText(int position) const;

private:
    struct TPhrase {
        qsizetype start; // index in the page (from 0)
        QString text;
    };
    const QString& html_;
    std::vector<qsizetype> tableEnds_; // index after each "</table>", ascending
    std::vector<TPhrase> phrases_;     // ascending by start
};

TSizeIndex::TSizeIndex(const QString& html) : html_(html)
{
    static const QString tableEnd = QStringLiteral("</table>");
    for (qsizetype at = IndexOfSameText(html, tableEnd, 0); at >= 0;
         at = IndexOfSameText(html, tableEnd, at + tableEnd.size()))
        tableEnds_.push_back(at + tableEnd.size());

    // toUtf8 writes a lone surrogate as a replacement character, so the subject is valid UTF-8,
    // and each of its characters stands for one UTF-16 unit, or two from four bytes.
    const QByteArray subject = html.toUtf8();
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(SizePattern(), nullptr));
    if (!match)
        throw std::bad_alloc();
    const auto* bytes = reinterpret_cast<const unsigned char*>(subject.constData());
    PCRE2_SIZE mappedByte = 0;
    qsizetype mappedUnit = 0;
    for (PCRE2_SIZE from = 0; from < PCRE2_SIZE(subject.size());) {
        const int rc = pcre2_match(SizePattern(), bytes, PCRE2_SIZE(subject.size()), from, PCRE2_NO_UTF_CHECK,
                                   match.get(), nullptr);
        if (rc < 0)
            break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
        for (; mappedByte < ovector[0]; ++mappedByte) {
            const unsigned char b = bytes[mappedByte];
            if ((b & 0xC0) != 0x80)
                mappedUnit += b >= 0xF0 ? 2 : 1;
        }
        phrases_.push_back(
            {mappedUnit, QString::fromUtf8(subject.constData() + ovector[0], qsizetype(ovector[1] - ovector[0]))});
        // A phrase holds no other phrase's start ("文" comes only first), so the next one
        // starts after this one's end.
        from = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
    }
}

QString TSizeIndex::SizeText(int position) const
{
    // Positions count from 1; anything below is read as the first character.
    const qsizetype start = position < 1 ? 0 : qsizetype(position) - 1;
    if (start >= html_.size())
        return QString();
    const auto tableEnd = std::upper_bound(tableEnds_.begin(), tableEnds_.end(), start + 7);
    const qsizetype end = tableEnd == tableEnds_.end() ? html_.size() : *tableEnd;
    // A phrase holds no "<", so one that starts before the part's end lies in the part whole,
    // and is what a search of the part alone finds.
    const auto phrase = std::lower_bound(phrases_.begin(), phrases_.end(), start,
                                         [](const TPhrase& p, qsizetype at) { return p.start < at; });
    if (phrase != phrases_.end() && phrase->start < end)
        return phrase->text;
    qsizetype length = std::min(end - start, kMaxRawSizeText);
    // Never half a surrogate pair at the cut.
    if (length < end - start && QChar::isHighSurrogate(html_.at(start + length - 1).unicode()))
        --length;
    return html_.mid(start, length);
}

} // namespace

QString ExtractSizeText(int position, const QString& html)
{
    return TSizeIndex(html).SizeText(position);
}

TSearchObjList* ReadResultPage(const QString& pageHtml, const QString& pageUrl, const QString& keyWords)
{
    TclHtmlParser parser;
    parser.Parse(pageHtml);
    const TSizeIndex sizes(parser.HTML());
    auto batch = std::make_unique<TSearchObjList>();
    int kept = 0;
    bool dropped = false;
    for (int t = 0; t < parser.Tables().Count() && !dropped; ++t) {
        TclHtmlTable* table = parser.Tables().Items(t);
        if (!SameAsciiText(table->TagSourceView(), kResultTableSource))
            continue;
        for (int r = 0; r < table->Rows().Count() && !dropped; ++r) {
            TclHtmlTableRow* row = table->Rows().Items(r);
            for (int c = 0; c < row->Cells().Count(); ++c) {
                if (kept == kMaxResultPageRecords) {
                    dropped = true;
                    break;
                }
                TclHtmlTableCell* cell = row->Cells().Items(c);
                auto record = std::make_unique<TSearchObj>();
                record->Referer = pageUrl;
                record->Size = sizes.SizeText(cell->InnerTextPos());
                // The last link of the cell wins.
                for (const TclHtmlTag* tag : cell->Tags()) {
                    if (!SameAsciiText(tag->Name(), u"a"))
                        continue;
                    record->KeyWords = keyWords;
                    record->Caption = tag->Text();
                    record->SearchUrl = tag->AttributeValue(u"href");
                }
                SearchResultList->Add(record.get());
                TSearchObj* added = record.release();
                batch->Add(added);
                ++kept;
            }
        }
    }
    if (dropped)
        WriteLogLine(ErrorLogName,
                     ToAnsi(QStringLiteral("result page %1 holds more than %2 results; the rest are dropped")
                                .arg(pageUrl)
                                .arg(kMaxResultPageRecords)),
                     true);
    return batch.release();
}
