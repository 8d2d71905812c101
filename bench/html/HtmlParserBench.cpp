// Parses a corpus of real HTML pages with our parser, gumbo and libxml2's HTML parser, and
// reports the throughput of each (bytes of UTF-8 page per second) and the heap each keeps for
// its result, as a multiple of the page size.
//
//   html_bench [--corpus DIR] [benchmark options]    (DIR defaults to /usr/share/doc)
#include "html/TclHtmlParser.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <malloc.h>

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

void OursWith(benchmark::State& state, TclHtmlParseMethod method)
{
    for (auto _ : state) {
        for (const QByteArray& page : Corpus()) {
            TclHtmlParser parser;
            parser.SetParseMethod(method);
            parser.Parse(QString::fromUtf8(page));
            benchmark::DoNotOptimize(parser.Tags().Count());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CorpusBytes()));
    // Everything a parse keeps, the decoded text (which the parser holds as HTML) included...
    state.counters["heap_x_page"] = HeapPerPageSize([method](const QByteArray& page, auto measure) {
        TclHtmlParser parser;
        parser.SetParseMethod(method);
        parser.Parse(QString::fromUtf8(page));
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

void Ours_AllText(benchmark::State& state) { OursWith(state, pmAll); }
void Ours_TagsOnly(benchmark::State& state) { OursWith(state, pmTagsOnly); }

void Gumbo(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& page : Corpus()) {
            GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
            benchmark::DoNotOptimize(output->root);
            gumbo_destroy_output(&kGumboDefaultOptions, output);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CorpusBytes()));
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
    for (auto _ : state) {
        for (const QByteArray& page : Corpus()) {
            htmlDocPtr doc = ParseWithLibxml2(page);
            benchmark::DoNotOptimize(doc);
            xmlFreeDoc(doc);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CorpusBytes()));
    state.counters["heap_x_page"] = HeapPerPageSize([](const QByteArray& page, auto measure) {
        htmlDocPtr doc = ParseWithLibxml2(page);
        const size_t kept = measure();
        xmlFreeDoc(doc);
        return kept;
    });
}

} // namespace

BENCHMARK(Ours_TagsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(Ours_AllText)->Unit(benchmark::kMillisecond);
BENCHMARK(Gumbo)->Unit(benchmark::kMillisecond);
BENCHMARK(Libxml2)->Unit(benchmark::kMillisecond);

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
