// standin_load: sends a fixed number of search API requests, built with the client's own
// encoders, to a stand-in server on loopback from several connections at once, and reports
// searches per second and the latency distribution. Each request is a new HTTP/1.0 connection,
// as the client makes them (--keep-alive reuses connections with HTTP/1.1 instead).
#include "platform/CodePage.h"
#include "search/HttpExchange.h"
#include "search/UrlEncode.h"
#include "util/Obscure.h"

#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What users of the sample catalogue type: two-character Chinese words, titles, singers, Latin
// words, two words at once, and words that match nothing.
const char* const kKeywords[] = {
    "地球", "晴天", "三体", "功夫", "英雄", "教父", "龙猫", "亮剑", "红豆", "十年", "江南", "王菲",
    "流浪地球", "天空之城", "肖申克的救赎", "周杰伦", "复仇者联盟", "舌尖上的中国", "月亮代表我的心",
    "Matrix", "Titanic", "Beatles", "1080p", "BluRay", "Hotel California", "Harry Potter",
    "周杰伦 晴天", "三体 epub", "国语中字 1080p", "王菲 精选集", "无损音乐合集 flac",
    "没有这个资源", "qwertyuiop",
};

struct Options {
    int port = 0;
    int connections = 4;
    int requests = 20000;
    bool keepAlive = false;
};

struct Stats {
    std::vector<double> latenciesMs;
    long errors = 0;
};

std::string SearchRequest(const QString& keywords, bool keepAlive)
{
    const QString value = QString::fromLatin1(UrlEncodeAnsi(ToAnsi(ObscureText(keywords))));
    const QByteArray body = BuildFormBody({QStringLiteral("GetType=") + ObscureText(QStringLiteral("1")),
                                           QStringLiteral("Value1=") + value});
    std::string request = std::string("POST /QuillfenSearch ") + (keepAlive ? "HTTP/1.1" : "HTTP/1.0") +
                          "\r\nHost: 127.0.0.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                          "User-Agent: " + BrowserUserAgent.toStdString() +
                          "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n";
    return request + body.toStdString();
}

int Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads one answer: headers, then Content-Length bytes. True for status 200 with a JSON array.
// closing tells whether the server closes the connection after it.
bool ReadAnswer(int fd, std::string& buffer, bool& closing)
{
    buffer.clear();
    char chunk[16384];
    size_t headerEnd = std::string::npos;
    size_t total = 0;
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = buffer.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const size_t at = buffer.find("Content-Length: ");
                if (at == std::string::npos || at > headerEnd)
                    return false;
                total = headerEnd + 4 + std::stoul(buffer.substr(at + 16));
                const size_t close = buffer.find("Connection: close");
                closing = close != std::string::npos && close < headerEnd;
            }
        }
        if (headerEnd != std::string::npos && buffer.size() >= total)
            return buffer.compare(0, 12, "HTTP/1.1 200") == 0 && buffer[headerEnd + 4] == '[';
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

void Worker(const Options& options, const std::vector<std::string>& requests, std::atomic<int>& next, Stats& stats)
{
    std::string buffer;
    int fd = -1;
    for (;;) {
        const int index = next.fetch_add(1);
        if (index >= options.requests)
            break;
        const std::string& request = requests[static_cast<size_t>(index) % requests.size()];
        const auto start = Clock::now();
        if (fd < 0)
            fd = Connect(options.port);
        bool closing = true;
        const bool ok = fd >= 0 && SendAll(fd, request) && ReadAnswer(fd, buffer, closing);
        stats.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok)
            ++stats.errors;
        if (!ok || !options.keepAlive || closing) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0)
        ::close(fd);
}

double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[index];
}

bool ParseArgs(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue)
            options.port = std::atoi(argv[++i]);
        else if (arg == "--connections" && hasValue)
            options.connections = std::atoi(argv[++i]);
        else if (arg == "--requests" && hasValue)
            options.requests = std::atoi(argv[++i]);
        else if (arg == "--keep-alive")
            options.keepAlive = true;
        else
            return false;
    }
    return options.port > 0 && options.port < 65536 && options.connections >= 1 && options.connections <= 256 &&
           options.requests >= 1 && options.requests <= 10'000'000;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArgs(argc, argv, options)) {
        std::fprintf(stderr, "usage: standin_load --port P [--connections C (4)] [--requests N (20000)] [--keep-alive]\n");
        return 2;
    }
    std::vector<std::string> requests;
    for (const char* keywords : kKeywords)
        requests.push_back(SearchRequest(QString::fromUtf8(keywords), options.keepAlive));

    std::atomic<int> next{0};
    std::vector<Stats> stats(static_cast<size_t>(options.connections));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (auto& s : stats)
        threads.emplace_back(Worker, std::cref(options), std::cref(requests), std::ref(next), std::ref(s));
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    long errors = 0;
    for (const auto& s : stats) {
        all.insert(all.end(), s.latenciesMs.begin(), s.latenciesMs.end());
        errors += s.errors;
    }
    std::sort(all.begin(), all.end());
    std::printf("%d searches over %d %s connections in %.2f s: %.0f searches/s, %ld errors\n"
                "latency ms: median %.3f, p90 %.3f, p99 %.3f, max %.3f\n",
                options.requests, options.connections, options.keepAlive ? "keep-alive" : "one-per-request",
                seconds, options.requests / seconds, errors, Percentile(all, 0.5), Percentile(all, 0.9),
                Percentile(all, 0.99), all.empty() ? 0.0 : all.back());
    return errors == 0 ? 0 : 1;
}
