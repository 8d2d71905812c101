// Reads result pages of 10 KB to 2 MB, ordinary ones and hostile ones, as the next-pages pass
// reads every page it fetches, and reports for each the time per page and the peak memory that
// reading one took beyond the page itself.
//
//   bench_result_page [--limit-mb M] [--limit-s S]      every kind and size, one child each
//   bench_result_page KIND BYTES                        one case, in this process
//
// Each case runs in a child process of its own, so that the peak (the child's maximum resident
// size less what it held before reading) belongs to that case alone. A child that passes the
// memory limit (address space, 4096 MB unless given) or the CPU-time limit (60 s) is stopped, and
// its case is shown as beyond that limit. Kinds:
//   ordinary     one result table of cells as the site writes them, each with its size phrase
//   nosize       one result table of cells without a size phrase, the table never ended
//   nested       result tables nested in one another's cells, each of one cell, ended at the end
//   digits       cells whose size phrase runs on into a long run of digits and never matches
#include "search/ResultPage.h"
#include "settings/UnitGlobalVars.h"

#include <QByteArray>
#include <QString>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char kResultTable[] = "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
                            "cellpadding=\"0\" cellspacing=\"0\">";
const char* const kKinds[] = {"ordinary", "nosize", "nested", "digits"};
const long kSizes[] = {10'000, 100'000, 500'000, 1'000'000, 2'000'000};

QString MakePage(const std::string& kind, long bytes)
{
    QByteArray html = "<html><head><meta charset=\"utf-8\"><title>搜索</title></head><body>\n";
    if (kind != "nested")
        html += kResultTable;
    for (int i = 0; html.size() < bytes; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (kind == "nested")
            html += QByteArray(kResultTable) + "<tr><td>";
        else
            html += "<tr><td>";
        html += "<a href=\"/detail/" + n + ".html\" target=\"_blank\">资源 " + n + " 的名字</a><br>";
        if (kind == "ordinary")
            html += "文件大小：1,024.00 KB</td></tr>\n";
        else if (kind == "nosize")
            html += "大小未知\n";
        else if (kind == "digits")
            html += "文件大小：" + QByteArray(200, '7') + "</td></tr>\n";
    }
    if (kind == "nested")
        html += "</td></tr></table>";
    if (kind != "nosize")
        html += "</table>";
    return QString::fromUtf8(html + "</body></html>");
}

long MaxRssKb()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One case: reads the page again and again for at least half a second (at least once).
int RunCase(const std::string& kind, long bytes)
{
    const QString page = MakePage(kind, bytes);
    const long before = MaxRssKb();
    const QString url = QStringLiteral("http://site/s.php?w=k&order=0&page=2");
    int reads = 0;
    qsizetype records = 0;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    do {
        std::unique_ptr<TSearchObjList> batch(ReadResultPage(page, url, QStringLiteral("k")));
        records = qsizetype(batch->Count());
        ClearSearchResultList();
        ++reads;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < 0.5);
    std::printf("%-9s %9ld %8lld %12.3f %10.1f\n", kind.c_str(), long(page.toUtf8().size()), (long long)records,
                seconds / reads * 1000, double(MaxRssKb() - before) / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3)
        return RunCase(argv[1], std::atol(argv[2]));
    long limitMb = 4096, limitS = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--limit-mb") == 0)
            limitMb = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--limit-s") == 0)
            limitS = std::atol(argv[i + 1]);
    }
    std::printf("%-9s %9s %8s %12s %10s\n", "kind", "bytes", "records", "ms per page", "peak MB");
    std::fflush(stdout);
    for (const char* kind : kKinds) {
        for (const long bytes : kSizes) {
            const pid_t child = fork();
            if (child == 0) {
                const struct rlimit memory {
                    rlim_t(limitMb) << 20, rlim_t(limitMb) << 20
                };
                const struct rlimit cpu {
                    rlim_t(limitS), rlim_t(limitS)
                };
                setrlimit(RLIMIT_AS, &memory);
                setrlimit(RLIMIT_CPU, &cpu);
                const std::string size = std::to_string(bytes);
                execl("/proc/self/exe", argv[0], kind, size.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                std::printf("%-9s %9ld   beyond %ld s of CPU or %ld MB\n", kind, bytes, limitS, limitMb);
            std::fflush(stdout);
        }
    }
    return 0;
}
