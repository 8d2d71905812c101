// Parses a corpus of real HTML pages with our parser in each of its methods, and with gumbo,
// libxml2's HTML parser and, when the build was given one (-DQF_LEXBOR_DIR), lexbor. Reports
// the throughput of each (bytes of UTF-8 page per second), the heap each keeps for its result as
// a multiple of the page size, and the page faults of a corpus pass after the first.
//
//   html_bench [--corpus DIR] [benchmark options]    (DIR defaults to /usr/share/doc)
//
// The parsers run in turn on the same machine; on a shared one, compare them in one interleaved
// run with medians: --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true. bench/count_instructions.sh counts instructions.
#include "html/TclHtmlParser.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#ifdef QF_HAVE_LEXBOR
#include <lexbor/html/html.h>
#endif

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <malloc.h>
#include <sys/resource.h>

#include <cstring>
#include <vector>

namespace {

std::vector<QByteArray>& Corpus()
{
    static std::vector<QByteArray> pages;
    return pages;
}

size_t CorpusBytes()
{
    size_t total = 0;
    for (const QByteArray& page : Corpus())
        total += size_t(page.size());
    return total;
}

void LoadCorpus(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray page = file.readAll();
            if (!page.isEmpty())
                Corpus().push_back(page);
        }
    }
}

// Heap in use, large blocks served by mmap included.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap kept by one parse of every page, divided by the corpus size; measured once per run.
template <class ParseAndKeep>
double HeapPerPageSize(ParseAndKeep parseAndKeep)
{
    size_t kept = 0;
    for (const QByteArray& page : Corpus()) {
        const size_t before = HeapInUse();
        kept += parseAndKeep(page, [&] { return HeapInUse() - before; });
    }
    return double(kept) / double(CorpusBytes());
}

long MinorFaults()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Runs onePass once per iteration and reports the page faults of the passes after the first:
// what a parser costs the system once it has what it keeps between pages.
template <class OnePass>
void CorpusPasses(benchmark::State& state, OnePass onePass)
{
    long afterFirst = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        onePass();
        if (++passes == 1)
            afterFirst = MinorFaults();
    }
    if (passes > 1)
        state.counters["faults_per_pass"] = double(MinorFaults() - afterFirst) / double(passes - 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CorpusBytes()));
}

// One parser reads every page, as a caller with many pages uses it: it keeps its memory from
// one page to the next.
void OursWith(benchmark::State& state, TclHtmlParseMethod method)
{
    TclHtmlParser parser;
    parser.SetParseMethod(method);
    CorpusPasses(state, [&] {
        for (const QByteArray& page : Corpus()) {
            parser.ParseUtf8(page);
            benchmark::DoNotOptimize(parser.Tags().Count());
        }
    });
    // Everything a parse keeps, the decoded text (which the parser holds as HTML) included...
    state.counters["heap_x_page"] = HeapPerPageSize([method](const QByteArray& page, auto measure) {
        TclHtmlParser parser;
        parser.SetParseMethod(method);
        parser.ParseUtf8(page);
        return measure();
    });
    // ...and the tags, attributes and lists alone.
    state.counters["tags_x_page"] = HeapPerPageSize([method](const QByteArray& page, auto measure) {
        const QString text = QString::fromUtf8(page);
        const size_t decoded = measure();
        TclHtmlParser parser;
        parser.SetParseMethod(method);
        parser.Parse(text);
        return measure() - decoded;
    });
}

void Ours_TagsOnly(benchmark::State& state)
{
    OursWith(state, pmTagsOnly);
}
void Ours_AllText(benchmark::State& state)
{
    OursWith(state, pmAll);
}
void Ours_TextOnly(benchmark::State& state)
{
    OursWith(state, pmTextOnly);
}

void Gumbo(benchmark::State& state)
{
    CorpusPasses(state, [] {
        for (const QByteArray& page : Corpus()) {
            GumboOutput* output =
                gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
            benchmark::DoNotOptimize(output->root);
            gumbo_destroy_output(&kGumboDefaultOptions, output);
        }
    });
    state.counters["heap_x_page"] = HeapPerPageSize([](const QByteArray& page, auto measure) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
        const size_t kept = measure();
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        return kept;
    });
}

htmlDocPtr ParseWithLibxml2(const QByteArray& page)
{
    return htmlReadMemory(page.constData(), int(page.size()), nullptr, "UTF-8",
                          HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
}

void Libxml2(benchmark::State& state)
{
    CorpusPasses(state, [] {
        for (const QByteArray& page : Corpus()) {
            htmlDocPtr doc = ParseWithLibxml2(page);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        }
    });
    state.counters["heap_x_page"] = HeapPerPageSize([](const QByteArray& page, auto measure) {
        htmlDocPtr doc = ParseWithLibxml2(page);
        const size_t kept = measure();
        xmlFreeDoc(doc);
        return kept;
    });
}

#ifdef QF_HAVE_LEXBOR
const lxb_char_t* Bytes(const QByteArray& page)
{
    return reinterpret_cast<const lxb_char_t*>(page.constData());
}

// The whole HTML5 tree, one document made and freed per page.
void Lexbor_Document(benchmark::State& state)
{
    CorpusPasses(state, [] {
        for (const QByteArray& page : Corpus()) {
            lxb_html_document_t* document = lxb_html_document_create();
            lxb_html_document_parse(document, Bytes(page), size_t(page.size()));
            benchmark::DoNotOptimize(lxb_dom_interface_node(document)->first_child);
            lxb_html_document_destroy(document);
        }
    });
    state.counters["heap_x_page"] = HeapPerPageSize([](const QByteArray& page, auto measure) {
        lxb_html_document_t* document = lxb_html_document_create();
        lxb_html_document_parse(document, Bytes(page), size_t(page.size()));
        const size_t kept = measure();
        lxb_html_document_destroy(document);
        return kept;
    });
}

// The same with one document for every page, which lexbor empties before each parse.
void Lexbor_DocumentReused(benchmark::State& state)
{
    lxb_html_document_t* document = lxb_html_document_create();
    CorpusPasses(state, [document] {
        for (const QByteArray& page : Corpus()) {
            lxb_html_document_parse(document, Bytes(page), size_t(page.size()));
            benchmark::DoNotOptimize(lxb_dom_interface_node(document)->first_child);
        }
    });
    lxb_html_document_destroy(document);
}

lxb_html_token_t* CountToken(lxb_html_tokenizer_t*, lxb_html_token_t* token, void* count)
{
    ++*static_cast<size_t*>(count);
    return token;
}

// Tokens only: no tree, no tree-construction rules.
void Lexbor_Tokenizer(benchmark::State& state)
{
    lxb_html_tokenizer_t* tokenizer = lxb_html_tokenizer_create();
    lxb_html_tokenizer_init(tokenizer);
    size_t tokens = 0;
    lxb_html_tokenizer_callback_token_done_set(tokenizer, CountToken, &tokens);
    CorpusPasses(state, [&] {
        for (const QByteArray& page : Corpus()) {
            lxb_html_tokenizer_begin(tokenizer);
            lxb_html_tokenizer_chunk(tokenizer, Bytes(page), size_t(page.size()));
            lxb_html_tokenizer_end(tokenizer);
        }
    });
    benchmark::DoNotOptimize(tokens);
    lxb_html_tokenizer_destroy(tokenizer);
}
#endif

} // namespace

BENCHMARK(Ours_TagsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_AllText)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_TextOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(Gumbo)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2)->Unit(benchmark::kMillisecond);
#ifdef QF_HAVE_LEXBOR
BENCHMARK(Lexbor_Document)->Unit(benchmark::kMillisecond);
BENCHMARK(Lexbor_DocumentReused)->Unit(benchmark::kMillisecond);
BENCHMARK(Lexbor_Tokenizer)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv)
{
    QString folder = QStringLiteral("/usr/share/doc");
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc)
            folder = QString::fromLocal8Bit(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    LoadCorpus(folder);
    if (Corpus().empty()) {
        std::fprintf(stderr, "html_bench: no HTML pages under %s\n", folder.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "html_bench: %zu pages, %zu bytes\n", Corpus().size(), CorpusBytes());
    xmlInitParser();
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
