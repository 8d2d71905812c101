// standin_query: times single searches on a data folder's store, in the process, as a server's
// thread runs them (no HTTP): for each keyword, the first search's time and the median of
// further ones, and the number of results.
//
//   standin_query FOLDER [--database URL] [--limit N] [--runs N] KEYWORDS...
#include "CatalogueStore.h"
#include "KeywordQuery.h"
#include "SearchMemory.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    std::string database;
    if (!TakeDatabaseOption(args, "standin_query", database))
        return 2;
    int limit = 2000, runs = 9;
    for (const char* option : {"--limit", "--runs"}) {
        const qsizetype at = args.indexOf(QString::fromLatin1(option));
        if (at >= 0 && at + 1 < args.size()) {
            (std::string(option) == "--limit" ? limit : runs) = args[at + 1].toInt();
            args.remove(at, 2);
        }
    }
    if (args.size() < 2 || limit <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: standin_query FOLDER [--database URL] [--limit N] [--runs N] KEYWORDS...\n");
        return 2;
    }
    KeepFreedMemoryForSearches(); // as serve does
    const StoreAddress address{DataFolder{std::filesystem::absolute(args.takeFirst().toStdString())}, database};
    auto store = OpenStore(address);
    auto session = store->Connect();
    std::printf("%s, answers of at most %d results\n%-28s %8s %10s %10s\n", address.Describe().c_str(), limit,
                "keywords", "results", "first ms", "median ms");
    for (const QString& keywords : args) {
        const KeywordQuery query = ParseKeywords(keywords);
        std::vector<double> times;
        size_t results = 0;
        for (int run = 0; run <= runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            results = session->Search(query, limit, 0).size();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        const double first = times.front();
        std::vector<double> rest(times.begin() + 1, times.end());
        std::nth_element(rest.begin(), rest.begin() + static_cast<long>(rest.size() / 2), rest.end());
        std::printf("%-28s %8zu %10.2f %10.2f\n", keywords.toStdString().c_str(), results, first,
                    rest[rest.size() / 2]);
    }
    return 0;
}
