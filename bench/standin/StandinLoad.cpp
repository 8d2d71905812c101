// standin_load: sends search requests, built with the client's own encoders, to a stand-in
// server on loopback from several connections at once. Each request is a new HTTP/1.0
// connection, as the client makes them (--keep-alive reuses connections with HTTP/1.1 instead).
//
// The searches come in kinds (the table below). For each kind, or for the mix of all of them,
// it reports searches per second, latencies and, given the server's process id, the server's
// CPU time per search: the median over rounds, each round's CPU time (user and system, of all
// the server's threads, from /proc in nanoseconds) divided by its searches. CPU time per search
// does not depend on what else the machine runs; searches per second and latencies do.
//
// --idle N keeps N further connections open that send nothing, --slow N connections that send a
// request one byte every --slow-interval milliseconds (3000); both come from loopback addresses
// of their own (127.1.x.y, 8 connections each) and connect again when the server closes them.
// Every run reports the kernel's count of connections dropped because the listen queue was full
// (TcpExtListenOverflows), each of which costs a client a second before it tries again.
#include "net/HttpExchange.h"
#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "util/Obscure.h"

#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One row of the load table. --kind is matched against name, which also heads the kind's line in
// the report, while what appears only in the usage text. keywords must not be empty, because
// Worker takes an index modulo the number of requests built from it.
struct Kind {
    const char* name;
    const char* what;
    std::vector<const char*> keywords;
    bool resultPages = false; // requests for /s.php pages 191 to 200 instead of the search API
};

// What users of the sample catalogue type. Each kind's words have either more matches than an
// answer holds or next to none, in catalogues of 100,000 resources and more, so that a kind's
// answers are alike whatever the size of the catalogue and only the search's cost can differ.
const Kind kKinds[] = {
    {"chinese-word", "two-character Chinese words, many matches", {"高清", "中字", "超清"}},
    {"latin-word", "Latin words, many matches", {"1080p", "BluRay", "HEVC", "DTS", "x264"}},
    {"long-word",
     "long words of frequent parts, next to no match",
     {"英雄.1987.双语字幕.超清", "天空之城.1999.未删减版.x265", "The.Matrix.2001.HEVC", "肖申克的救赎.1994.REMUX"}},
    {"one-char", "one character, Chinese or Latin, many matches", {"王", "x", "e", "7"}},
    {"one-char-none", "one Chinese character, no match", {"鳄", "鲸", "龟"}},
    {"mixed", "one character beside a longer word", {"e 高清", "1 高清", "q 周杰伦", "鳄 肖申克的救赎"}},
    {"two-words-none", "two frequent words, no match", {"周杰伦 高清", "王菲 1080p", "三体 flac"}},
    {"deep-page", "result pages 191 to 200 of 高清 (/s.php)", {"高清"}, true},
};

struct Options {
    std::vector<int> ports; // several: servers of one database, taken in turn for each connection
    int connections = 4;
    int requests = 2000; // per round
    int rounds = 1;
    std::vector<long> serverPids;
    long databasePid = 0;     // a PostgreSQL server's postmaster: its processes' CPU time is shown too
    std::string kind = "mix"; // a kind's name, "mix" (all kinds in turn) or "each"
    bool keepAlive = false;
    int idle = 0;
    int slow = 0;
    int slowIntervalMs = 3000;
};

// Each worker thread fills its own object, so no lock is needed, and Measure adds them up after
// the threads have been joined.
struct Stats {
    // one entry per request made, failed ones too
    std::vector<double> latenciesMs;
    long errors = 0;
    double answerBytes = 0;
};

// Builds the request line and the common headers but leaves out the blank line that ends them, so
// a caller can add headers of its own and must then close the block.
std::string Http(const std::string& requestLine, bool keepAlive)
{
    return requestLine + (keepAlive ? " HTTP/1.1" : " HTTP/1.0")
           + "\r\nHost: 127.0.0.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
             "User-Agent: "
           + BrowserUserAgent.toStdString() + "\r\n";
}

// The keywords are obscured first, then turned into ANSI bytes, then percent-encoded. The order
// matters, since each step works on the result of the one before.
std::string SearchRequest(const QString& keywords, bool keepAlive)
{
    const QString value = QString::fromLatin1(UrlEncodeAnsi(ToAnsi(ObscureText(keywords))));
    const QByteArray body = BuildFormBody(
        {QStringLiteral("GetType=") + ObscureText(QStringLiteral("1")), QStringLiteral("Value1=") + value});
    // Content-Length counts the bytes of the finished form body, after all encoding.
    return Http("POST /QuillfenSearch", keepAlive)
           + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n\r\n" + body.toStdString();
}

// Unlike SearchRequest, this sends the keywords as plain percent-encoded UTF-8, and the request
// has no body.
std::string PageRequest(const QString& keywords, int page, bool keepAlive)
{
    return Http("GET /s.php?w=" + UrlEncodeAnsi(keywords.toUtf8()).toStdString()
                    + "&order=0&page=" + std::to_string(page),
                keepAlive)
           + "\r\n";
}

// Builds a kind's requests before any clock starts, so that encoding them is not part of the
// measured time. A search kind gives one request per keyword, a resultPages kind ten: deep-page,
// with its one keyword, gives 10.
std::vector<std::string> KindRequests(const Kind& kind, bool keepAlive)
{
    std::vector<std::string> requests;
    for (const char* keywords : kind.keywords) {
        if (kind.resultPages) {
            for (int page = 191; page <= 200; ++page)
                requests.push_back(PageRequest(QString::fromUtf8(keywords), page, keepAlive));
        } else {
            requests.push_back(SearchRequest(QString::fromUtf8(keywords), keepAlive));
        }
    }
    return requests;
}

// A normal search that gets no answer within this counts as failed.
constexpr int kAnswerTimeoutSeconds = 10;

// from: the source address (host order), 0 for any.
int Connect(int port, uint32_t from = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    timeval limit{kAnswerTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (from != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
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

// send may take only part of the bytes, so the rest is offered again from where it stopped. False
// means the connection is of no further use.
bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // With MSG_NOSIGNAL, writing to a connection the server has closed gives an error that is
        // counted, instead of a SIGPIPE that would end the whole program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The kernel's count of connections dropped with a full listen queue, so far.
long ListenOverflows()
{
    std::ifstream netstat("/proc/net/netstat");
    std::string names, values;
    while (std::getline(netstat, names) && std::getline(netstat, values)) {
        if (names.rfind("TcpExt:", 0) != 0)
            continue;
        std::istringstream n(names), v(values);
        std::string name, value;
        while (n >> name && v >> value) {
            if (name == "ListenOverflows")
                return std::atol(value.c_str());
        }
    }
    return -1;
}

// Idle and slow connections, kept up by one thread until Stop.
class BackgroundClients {
public:
    BackgroundClients(const Options& options, const std::string& slowRequest)
        : options_(options), slowRequest_(slowRequest)
    {
        for (int i = 0; i < options.idle + options.slow; ++i)
            clients_.push_back(Client{-1, i >= options.idle, 0, Clock::now()});
        if (!clients_.empty())
            thread_ = std::thread([this] { Run(); });
    }
    ~BackgroundClients()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (Client& c : clients_) {
            if (c.fd >= 0)
                ::close(c.fd);
        }
    }
    // Waits until every background connection is open.
    void WaitOpen()
    {
        while (!clients_.empty() && open_ < static_cast<int>(clients_.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    long Reconnects() const { return reconnects_; }

private:
    struct Client {
        int fd;
        bool slow;
        size_t sent; // bytes of the slow request sent
        Clock::time_point next;
    };

    void Open(size_t index)
    {
        Client& c = clients_[index];
        // 8 connections from each address 127.1.x.y, so that no address reaches a server's limit.
        const uint32_t from = (127u << 24) | (1u << 16) | static_cast<uint32_t>(index / 8 + 1);
        c.fd = Connect(options_.ports[index % options_.ports.size()], from);
        c.sent = 0;
        c.next = Clock::now() + std::chrono::milliseconds(options_.slowIntervalMs);
    }

    void Run()
    {
        for (size_t i = 0; i < clients_.size(); ++i)
            Open(i);
        open_ = static_cast<int>(clients_.size());
        std::vector<pollfd> polled(clients_.size());
        while (!stop_) {
            for (size_t i = 0; i < clients_.size(); ++i)
                polled[i] = pollfd{clients_[i].fd, POLLIN, 0};
            ::poll(polled.data(), polled.size(), 50);
            const auto now = Clock::now();
            for (size_t i = 0; i < clients_.size(); ++i) {
                Client& c = clients_[i];
                char chunk[4096];
                const bool closed = c.fd < 0
                                    || ((polled[i].revents & (POLLIN | POLLHUP | POLLERR))
                                        && ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT) <= 0);
                if (closed) {
                    if (c.fd >= 0)
                        ::close(c.fd);
                    ++reconnects_;
                    Open(i);
                    continue;
                }
                if (c.slow && now >= c.next && c.sent < slowRequest_.size()) {
                    ::send(c.fd, slowRequest_.data() + c.sent, 1, MSG_NOSIGNAL);
                    ++c.sent;
                    c.next = now + std::chrono::milliseconds(options_.slowIntervalMs);
                }
            }
        }
    }

    const Options& options_;
    std::string slowRequest_;
    std::vector<Client> clients_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<long> reconnects_{0};
};

// Reads one answer: headers, then Content-Length bytes. True for status 200 with a JSON array
// or an HTML page. closing tells whether the server closes the connection after it.
bool ReadAnswer(int fd, std::string& buffer, bool& closing)
{
    // A connection carries one request at a time, so nothing left in the buffer can belong to the
    // next answer.
    buffer.clear();
    char chunk[65536];
    size_t headerEnd = std::string::npos;
    size_t total = 0;
    for (;;) {
        // The headers may arrive in several pieces, so the search for the blank line is repeated
        // after each recv until it succeeds, and the lengths are worked out once.
        if (headerEnd == std::string::npos) {
            headerEnd = buffer.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                // A match beyond headerEnd would be text in the body, not a header. An answer
                // without the header counts as failed, as its end would be unknown.
                const size_t at = buffer.find("Content-Length: ");
                if (at == std::string::npos || at > headerEnd)
                    return false;
                // 16 is the length of "Content-Length: " and 4 that of the blank line's
                // characters. With headerEnd at 100 and a length of 500, the answer is complete at
                // 604 bytes.
                total = headerEnd + 4 + std::stoul(buffer.substr(at + 16));
                const size_t close = buffer.find("Connection: close");
                closing = close != std::string::npos && close < headerEnd;
            }
        }
        // The status line must say HTTP/1.1 even when the request was HTTP/1.0. With an empty
        // body, the index headerEnd + 4 equals the buffer's size and reads a null character, so
        // the answer counts as failed.
        if (headerEnd != std::string::npos && buffer.size() >= total)
            return buffer.compare(0, 12, "HTTP/1.1 200") == 0
                   && (buffer[headerEnd + 4] == '[' || buffer.compare(headerEnd + 4, 9, "<!DOCTYPE") == 0);
        // A connection that ends before total bytes have come is a failure: the close is not taken
        // as the end of the answer.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Runs on each of Measure's threads. The workers draw indexes from one shared counter, so a slow
// answer holds up only its own thread and the round still makes exactly count requests.
void Worker(const Options& options, const std::vector<std::string>& requests, int count, std::atomic<int>& next,
            Stats& stats)
{
    std::string buffer;
    int fd = -1;
    for (;;) {
        const int index = next.fetch_add(1);
        if (index >= count)
            break;
        // With 3 requests and 2 ports, index 7 sends request 1, and goes to port 1 if a new
        // connection is needed. A kept connection stays with the port it was opened to.
        const std::string& request = requests[static_cast<size_t>(index) % requests.size()];
        // The time includes connecting whenever a new connection is made, which without keep-alive
        // is every request.
        const auto start = Clock::now();
        if (fd < 0)
            fd = Connect(options.ports[static_cast<size_t>(index) % options.ports.size()]);
        bool closing = true;
        const bool ok = fd >= 0 && SendAll(fd, request) && ReadAnswer(fd, buffer, closing);
        stats.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        stats.answerBytes += static_cast<double>(buffer.size());
        if (!ok)
            ++stats.errors;
        // After a failure the socket may still hold part of an answer, which would be read as the
        // start of the next one, so it is dropped even with keep-alive.
        if (!ok || !options.keepAlive || closing) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0)
        ::close(fd);
}

// CPU time of all threads of a process so far, in nanoseconds (0 when unknown).
double ProcessCpuNs(long pid);

double ProcessCpuNs(const std::vector<long>& pids)
{
    double total = 0;
    for (long pid : pids)
        total += ProcessCpuNs(pid);
    return total;
}

// The sum covers the threads listed at this moment, so the difference Measure takes suits a server
// whose threads live through the round.
double ProcessCpuNs(long pid)
{
    if (pid <= 0)
        return 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return 0;
    double total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double ns = 0;
        // Only the first number in schedstat is the time spent on the CPU. A thread that ended
        // since the folder was listed adds nothing.
        if (stat >> ns)
            total += ns;
    }
    closedir(dir);
    return total;
}

// CPU time so far of a process's children (a PostgreSQL server's backends and helpers are
// children of its postmaster), in nanoseconds. A child that ends meanwhile takes its time along:
// the server's connections to the database last, so its backends do not.
double ChildrenCpuNs(long parent)
{
    if (parent <= 0)
        return 0;
    DIR* dir = opendir("/proc");
    if (!dir)
        return 0;
    double total = 0;
    while (dirent* entry = readdir(dir)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: comm may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (!(rest >> state >> ppid) || ppid != parent)
            continue;
        total += ProcessCpuNs(std::atol(entry->d_name));
    }
    closedir(dir);
    return total;
}

// Expects ascending order. For 2000 values, p = 0.5 picks index 1000; the min keeps p = 1 on the
// last value, index 1999.
double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[index];
}

struct Result {
    double cpuUsPerSearch = 0;      // median over rounds
    double databaseUsPerSearch = 0; // the same of the database's processes
    double searchesPerSecond = 0;
    double p50 = 0, p99 = 0;
    double answerKb = 0;
    long errors = 0;
};

Result Measure(const Options& options, const std::vector<std::string>& requests)
{
    std::vector<double> cpuPerRound, databasePerRound, latencies;
    double seconds = 0, bytes = 0;
    long errors = 0;
    for (int round = 0; round < options.rounds; ++round) {
        std::atomic<int> next{0};
        std::vector<Stats> stats(static_cast<size_t>(options.connections));
        std::vector<std::thread> threads;
        const double cpuBefore = ProcessCpuNs(options.serverPids);
        const double databaseBefore = ChildrenCpuNs(options.databasePid);
        const auto start = Clock::now();
        for (auto& s : stats)
            threads.emplace_back(Worker, std::cref(options), std::cref(requests), options.requests, std::ref(next),
                                 std::ref(s));
        for (auto& t : threads)
            t.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        cpuPerRound.push_back((ProcessCpuNs(options.serverPids) - cpuBefore) / 1000.0 / options.requests);
        databasePerRound.push_back((ChildrenCpuNs(options.databasePid) - databaseBefore) / 1000.0 / options.requests);
        for (const auto& s : stats) {
            latencies.insert(latencies.end(), s.latenciesMs.begin(), s.latenciesMs.end());
            errors += s.errors;
            bytes += s.answerBytes;
        }
    }
    std::sort(cpuPerRound.begin(), cpuPerRound.end());
    std::sort(databasePerRound.begin(), databasePerRound.end());
    std::sort(latencies.begin(), latencies.end());
    Result r;
    r.cpuUsPerSearch = cpuPerRound[cpuPerRound.size() / 2];
    r.databaseUsPerSearch = databasePerRound[databasePerRound.size() / 2];
    r.searchesPerSecond = static_cast<double>(latencies.size()) / seconds;
    r.p50 = Percentile(latencies, 0.5);
    r.p99 = Percentile(latencies, 0.99);
    r.answerKb = bytes / static_cast<double>(std::max<size_t>(1, latencies.size())) / 1024.0;
    r.errors = errors;
    return r;
}

// "1,2,3"
template <typename Number>
std::vector<Number> NumberList(const std::string& text)
{
    std::vector<Number> numbers;
    size_t from = 0;
    // For "1,2" the passes start at 0 and 2, and the last sets from to 4, past the size of 3. An
    // empty item becomes 0, which ParseArgs refuses as a port and ProcessCpuNs counts as no time.
    while (from <= text.size()) {
        const size_t comma = std::min(text.find(',', from), text.size());
        numbers.push_back(static_cast<Number>(std::atol(text.substr(from, comma - from).c_str())));
        from = comma + 1;
    }
    return numbers;
}

bool ParseArgs(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue)
            options.ports = NumberList<int>(argv[++i]);
        else if (arg == "--connections" && hasValue)
            options.connections = std::atoi(argv[++i]);
        else if (arg == "--requests" && hasValue)
            options.requests = std::atoi(argv[++i]);
        else if (arg == "--rounds" && hasValue)
            options.rounds = std::atoi(argv[++i]);
        else if (arg == "--server-pid" && hasValue)
            options.serverPids = NumberList<long>(argv[++i]);
        else if (arg == "--database-pid" && hasValue)
            options.databasePid = std::atol(argv[++i]);
        else if (arg == "--kind" && hasValue)
            options.kind = argv[++i];
        else if (arg == "--keep-alive")
            options.keepAlive = true;
        else if (arg == "--idle" && hasValue)
            options.idle = std::atoi(argv[++i]);
        else if (arg == "--slow" && hasValue)
            options.slow = std::atoi(argv[++i]);
        else if (arg == "--slow-interval" && hasValue)
            options.slowIntervalMs = std::atoi(argv[++i]);
        else
            return false;
    }
    bool knownKind = options.kind == "mix" || options.kind == "each";
    for (const Kind& k : kKinds)
        knownKind |= options.kind == k.name;
    const bool portsValid =
        !options.ports.empty()
        && std::all_of(options.ports.begin(), options.ports.end(), [](int p) { return p > 0 && p < 65536; });
    return knownKind && portsValid && options.connections >= 1 && options.connections <= 256 && options.requests >= 1
           && options.requests <= 10'000'000 && options.rounds >= 1 && options.rounds <= 1000 && options.idle >= 0
           && options.slow >= 0 && options.idle + options.slow <= 100'000 && options.slowIntervalMs >= 1;
}

void Print(const char* name, const Result& r, bool withCpu, bool withDatabase)
{
    std::printf("%-15s %10s", name, withCpu ? std::to_string(static_cast<long>(r.cpuUsPerSearch + 0.5)).c_str() : "-");
    if (withDatabase)
        std::printf(" %10ld", static_cast<long>(r.databaseUsPerSearch + 0.5));
    std::printf(" %11.0f %9.3f %9.3f %9.1f %7ld\n", r.searchesPerSecond, r.p50, r.p99, r.answerKb, r.errors);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArgs(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: standin_load --port P[,P...] [--connections C (4)] [--requests N per round (2000)]\n"
            "                    [--rounds R (1)] [--server-pid PID[,PID...]] [--kind mix|each|KIND] [--keep-alive]\n"
            "                    [--database-pid POSTMASTER-PID]\n"
            "                    [--idle N] [--slow N] [--slow-interval MS (3000)]\n"
            "Several ports: servers of one database, each new connection to the next; the CPU time is\n"
            "that of all the given processes; --database-pid adds a column with that of the database\n"
            "server's processes (the children of its postmaster).\n"
            "kinds:\n");
        for (const Kind& k : kKinds)
            std::fprintf(stderr, "  %-15s %s\n", k.name, k.what);
        return 2;
    }
    const bool withCpu = !options.serverPids.empty();
    const bool withDatabase = options.databasePid > 0;
    BackgroundClients background(options, SearchRequest(QStringLiteral("高清"), true));
    background.WaitOpen();
    const long overflowsBefore = ListenOverflows();
    std::printf("%d connections (%s), %d rounds of %d requests", options.connections,
                options.keepAlive ? "keep-alive" : "one per request", options.rounds, options.requests);
    if (options.idle + options.slow > 0)
        std::printf(", beside %d idle and %d slow connections", options.idle, options.slow);
    std::printf("\n");
    std::printf("%-15s %10s", "kind", "cpu us/req");
    if (withDatabase)
        std::printf(" %10s", "db us/req");
    std::printf(" %11s %9s %9s %9s %7s\n", "requests/s", "p50 ms", "p99 ms", "answer KB", "errors");
    long errors = 0;
    if (options.kind == "mix") {
        std::vector<std::vector<std::string>> perKind;
        for (const Kind& k : kKinds)
            perKind.push_back(KindRequests(k, options.keepAlive));
        // The kinds in turn, so that every stretch of requests holds each kind.
        std::vector<std::string> requests;
        for (size_t i = 0; i < 50; ++i) {
            for (const auto& list : perKind)
                requests.push_back(list[i % list.size()]);
        }
        const Result r = Measure(options, requests);
        Print("mix", r, withCpu, withDatabase);
        errors += r.errors;
    } else {
        for (const Kind& k : kKinds) {
            if (options.kind != "each" && options.kind != k.name)
                continue;
            const Result r = Measure(options, KindRequests(k, options.keepAlive));
            Print(k.name, r, withCpu, withDatabase);
            errors += r.errors;
        }
    }
    std::printf("listen queue overflows (TcpExtListenOverflows) during the run: %ld",
                ListenOverflows() - overflowsBefore);
    if (options.idle + options.slow > 0)
        std::printf("; idle and slow connections closed by the server: %ld", background.Reconnects());
    std::printf("\n");
    return errors == 0 ? 0 : 1;
}
