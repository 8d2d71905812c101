/*
 * Turns the HTML of one result page into search records. ReadResultPage picks the tables whose tag
 * source matches a fixed text and goes through their rows and cells; ExtractSizeText finds the
 * size phrase for each cell, and the cell's links supply caption and address. Records enter the
 * shared SearchResultList as well as the batch handed back. The size pattern is compiled once and
 * reused, while match data is made anew per call.
 */
#include "search/ResultPage.h"

#include "html/HtmlText.h"
#include "html/TclHtmlParser.h"
#include "settings/UnitGlobalVars.h"
#include "util/AsciiText.h"

// Must stand before the include: it selects the 8-bit functions, which fit the UTF-8 subject used
// below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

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

QString ExtractSizeText(int position, const QString& html)
{
    // Positions count from 1; anything below is read as the first character.
    const qsizetype start = position < 1 ? 0 : qsizetype(position) - 1;
    // Covers an empty text as well as a position past the end.
    if (start >= html.size())
        return QString();
    static const QString tableEnd = QStringLiteral("</table>");
    const qsizetype found = IndexOfSameText(html, tableEnd, start);
    // The closing tag is included. With position 5 and the tag found at index 40, start is 4, end
    // is 48 and the part has 44 characters; without a closing tag the part runs to the end of the
    // text.
    const qsizetype end = found < 0 ? html.size() : found + tableEnd.size();
    const QString part = html.mid(start, end - start);

    // toUtf8 writes a lone surrogate as a replacement character, so the subject is valid UTF-8.
    const QByteArray subject = part.toUtf8();
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(SizePattern(), nullptr));
    if (!match)
        throw std::bad_alloc();
    const int rc = pcre2_match(SizePattern(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               PCRE2_SIZE(subject.size()), 0, PCRE2_NO_UTF_CHECK, match.get(), nullptr);
    // No match and a matching error are treated alike.
    if (rc < 0)
        return part;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    // The offsets count bytes of the UTF-8 subject, not characters of part, so the phrase is cut
    // from subject and converted back.
    return QString::fromUtf8(subject.constData() + ovector[0], qsizetype(ovector[1] - ovector[0]));
}

TSearchObjList* ReadResultPage(const QString& pageHtml, const QString& pageUrl, const QString& keyWords)
{
    TclHtmlParser parser;
    parser.Parse(pageHtml);
    // Held by a smart pointer until the return, so an exception on the way frees the list.
    auto batch = std::make_unique<TSearchObjList>();
    for (int t = 0; t < parser.Tables().Count(); ++t) {
        TclHtmlTable* table = parser.Tables().Items(t);
        if (!SameAsciiText(table->TagSourceView(), kResultTableSource))
            continue;
        for (int r = 0; r < table->Rows().Count(); ++r) {
            TclHtmlTableRow* row = table->Rows().Items(r);
            for (int c = 0; c < row->Cells().Count(); ++c) {
                TclHtmlTableCell* cell = row->Cells().Items(c);
                // A cell without a link still yields a record, with its size and referer but no
                // key words, caption or address set here.
                auto record = std::make_unique<TSearchObj>();
                record->Referer = pageUrl;
                record->Size = ExtractSizeText(cell->InnerTextPos(), cell->Parser()->HTML());
                // The last link of the cell wins.
                for (const TclHtmlTag* tag : cell->Tags()) {
                    if (!SameAsciiText(tag->Name(), u"a"))
                        continue;
                    record->KeyWords = keyWords;
                    record->Caption = tag->Text();
                    record->SearchUrl = tag->AttributeValue(u"href");
                }
                // Ownership passes only after this Add has succeeded; if it throws, record still
                // frees the object. From then on the batch merely refers to it.
                SearchResultList->Add(record.get());
                TSearchObj* added = record.release();
                batch->Add(added);
            }
        }
    }
    return batch.release();
}
