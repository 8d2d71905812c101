#include "HttpService.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long a connection that is being closed may still send what it had begun, so that the
// client reads the answer before the connection goes (closing with unread bytes resets it).
constexpr auto kLinger = std::chrono::seconds(2);
// How often the loop looks for connections past their time.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
// How long Serve waits for the answers under way once stopped.
constexpr auto kStopGrace = std::chrono::seconds(10);

const char* const kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

} // namespace

struct HttpService::Connection {
    int fd = -1;
    std::uint64_t serial = 0; // tells a finished job whether its connection is still the same
    std::string address;
    RequestReader reader;
    std::string out;
    size_t outAt = 0;
    bool busy = false;       // a request of it is at a worker
    bool closeAfter = false; // close once out is written
    bool lingering = false;  // written and shut down for writing; reading what still comes
    int served = 0;
    unsigned events = 0;
    bool watched = false;        // registered with epoll
    bool counted = true;         // among the connections of its address
    Clock::time_point idleSince; // when it began to wait for a request
    Clock::time_point requestSince;
    bool requestStarted = false;
    Clock::time_point writeSince;
    Clock::time_point lingerUntil;

    explicit Connection(size_t maxBody) : reader(maxBody) { }
};

struct HttpService::Job {
    int fd;
    std::uint64_t serial;
    HttpRequest request;
    bool head;
    bool closingHeader;
    bool close;
    const RouteEntry* route;
};

class HttpService::Pool {
public:
    Pool(HttpService& service, int threads) : service_(service), threads_(threads) { }
    ~Pool() { Shutdown(); }

    void Start()
    {
        for (int i = 0; i < threads_; ++i)
            workers_.emplace_back([this] { Work(); });
    }
    void Add(Job job)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            queue_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    void Shutdown()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
    }

private:
    void Work()
    {
        for (;;) {
            std::unique_lock<std::mutex> guard(lock_);
            ready_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            Job job = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            const RouteEntry& route = *job.route;
            service_.Finish(route, std::move(job));
        }
    }

    HttpService& service_;
    int threads_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    bool stopping_ = false;
};

HttpService::HttpService(HttpServiceOptions options) : options_(std::move(options))
{
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (wakeFd_ < 0 || epollFd_ < 0)
        throw std::runtime_error(std::string("cannot set up the event loop: ") + std::strerror(errno));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
}

HttpService::~HttpService()
{
    Stop();
    for (auto& pool : pools_)
        pool->Shutdown();
    for (size_t fd = 0; fd < connections_.size(); ++fd) {
        if (connections_[fd])
            ::close(static_cast<int>(fd));
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    ::close(epollFd_);
    ::close(wakeFd_);
}

int HttpService::AddPool(int threads)
{
    pools_.push_back(std::make_unique<Pool>(*this, threads));
    return static_cast<int>(pools_.size()) - 1;
}

void HttpService::Route(const std::string& method, const std::string& pattern, int pool, Handler handler)
{
    routes_.push_back(RouteEntry{method, std::regex(pattern), pool, std::move(handler)});
}

int HttpService::Bind()
{
    const std::string& host = options_.address;
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(options_.port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(options_.port));
        length = sizeof *v6;
    } else {
        throw std::runtime_error("cannot listen on " + host + ": not an IPv4 or IPv6 address");
    }
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("cannot listen on " + host + ": " + std::strerror(errno));
    // Only SO_REUSEADDR: with SO_REUSEPORT a second server on the same port would start
    // silently and share the requests.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, options_.backlog) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        const std::string where = host.find(':') != std::string::npos ? "[" + host + "]" : host;
        if (options_.port == 0)
            throw std::runtime_error("cannot listen on " + where + ": " + reason);
        throw std::runtime_error("cannot listen on " + where + ":" + std::to_string(options_.port) + " (" + reason
                                 + "; is another server using the port?)");
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    listenFd_ = fd;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listenFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
    return ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                            : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
}

void HttpService::Stop()
{
    stopRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void HttpService::Serve()
{
    if (listenFd_ < 0)
        throw std::logic_error("Serve before Bind");
    for (auto& pool : pools_)
        pool->Start();
    Loop();
    for (auto& pool : pools_)
        pool->Shutdown();
}

void HttpService::Loop()
{
    std::vector<epoll_event> events(256);
    auto lastSweep = Clock::now();
    bool stopping = false;
    Clock::time_point stopDeadline;
    for (;;) {
        if (stopRequested_ && !stopping) {
            stopping = true;
            stopDeadline = Clock::now() + kStopGrace;
            epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
            ::close(listenFd_);
            listenFd_ = -1;
            // Connections waiting for a request go now; those with a request under way once it is answered.
            for (size_t fd = 0; fd < connections_.size(); ++fd) {
                Connection* c = connections_[fd].get();
                if (c && !c->busy && c->outAt >= c->out.size())
                    Close(static_cast<int>(fd));
            }
        }
        if (stopping) {
            bool open = false;
            for (const auto& c : connections_)
                open |= c && !c->lingering;
            if (!open || Clock::now() > stopDeadline)
                break;
        }
        const int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(kSweepInterval.count()));
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            const unsigned what = events[i].events;
            if (fd == wakeFd_) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &count, sizeof count);
                TakeFinished();
                continue;
            }
            if (fd == listenFd_) {
                Accept();
                continue;
            }
            if (static_cast<size_t>(fd) >= connections_.size() || !connections_[fd])
                continue;
            if (what & (EPOLLIN | EPOLLHUP | EPOLLERR))
                Readable(*connections_[fd]);
            if (static_cast<size_t>(fd) < connections_.size() && connections_[fd] && (what & EPOLLOUT))
                Writable(*connections_[fd]);
        }
        if (Clock::now() - lastSweep >= kSweepInterval) {
            lastSweep = Clock::now();
            Sweep();
        }
    }
    for (size_t fd = 0; fd < connections_.size(); ++fd) {
        if (connections_[fd])
            Close(static_cast<int>(fd));
    }
}

void HttpService::Accept()
{
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the queue waits in the kernel until connections close.
                epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                acceptPaused_ = true;
            }
            return;
        }
        std::string address = AddressText(peer);
        int& count = perAddress_[address];
        if (count >= options_.connectionsPerAddress) {
            ::close(fd);
            continue;
        }
        ++count;
        // An answer goes out in one write, but Nagle's algorithm would still hold back the
        // end of a long one until the client acknowledged the start.
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (static_cast<size_t>(fd) >= connections_.size())
            connections_.resize(static_cast<size_t>(fd) + 1);
        auto connection = std::make_unique<Connection>(options_.maxBodyBytes);
        connection->fd = fd;
        connection->serial = nextSerial_++;
        connection->address = std::move(address);
        connection->idleSince = Clock::now();
        connections_[fd] = std::move(connection);
        Watch(*connections_[fd], EPOLLIN);
    }
}

void HttpService::Watch(Connection& connection, unsigned events)
{
    // A connection with nothing to wait for is taken out of the set, so that a hang-up, which
    // epoll always reports, does not wake the loop again and again while a worker answers it.
    if (events == 0) {
        if (connection.watched)
            epoll_ctl(epollFd_, EPOLL_CTL_DEL, connection.fd, nullptr);
        connection.watched = false;
        return;
    }
    if (connection.watched && connection.events == events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.fd = connection.fd;
    epoll_ctl(epollFd_, connection.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event);
    connection.events = events;
    connection.watched = true;
}

void HttpService::Close(int fd)
{
    Connection* c = connections_[fd].get();
    if (!c)
        return;
    if (c->busy)
        --busy_;
    Uncount(*c);
    Watch(*c, 0);
    ::close(fd);
    connections_[fd].reset();
    if (acceptPaused_ && listenFd_ >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listenFd_;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
        acceptPaused_ = false;
    }
}

void HttpService::Uncount(Connection& connection)
{
    if (!connection.counted)
        return;
    connection.counted = false;
    const auto it = perAddress_.find(connection.address);
    if (it != perAddress_.end() && --it->second <= 0)
        perAddress_.erase(it);
}

void HttpService::Readable(Connection& connection)
{
    const int fd = connection.fd;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            if (connection.lingering)
                continue;
            const bool wasStarted = connection.reader.Started();
            connection.reader.Feed(std::string_view(chunk, static_cast<size_t>(n)));
            if (!wasStarted && connection.reader.Started()) {
                connection.requestStarted = true;
                connection.requestSince = Clock::now();
            }
            // A request is read one at a time: the next one waits in the kernel meanwhile.
            if (connection.reader.CurrentState() != RequestReader::State::NeedMore)
                break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0 && errno == EINTR)
            continue;
        // End of the stream or an error: nothing more comes. An answer under way is dropped
        // when its connection has gone.
        if (!connection.busy) {
            Close(fd);
            return;
        }
        Watch(connection, 0);
        return;
    }
    if (!connection.lingering && !connection.busy)
        Advance(connection);
}

// Acts on the reader's state: sends "100 Continue", hands a whole request to its pool, or
// answers a fault.
void HttpService::Advance(Connection& connection)
{
    for (;;) {
        switch (connection.reader.CurrentState()) {
        case RequestReader::State::NeedMore:
            Watch(connection, connection.outAt < connection.out.size() ? EPOLLOUT : EPOLLIN);
            return;
        case RequestReader::State::NeedsContinue:
            connection.out += kContinue;
            connection.reader.ContinueSent();
            connection.reader.Resume();
            Flush(connection);
            if (static_cast<size_t>(connection.fd) >= connections_.size()
                || connections_[connection.fd].get() != &connection)
                return;
            continue;
        case RequestReader::State::Complete:
            Dispatch(connection, connection.reader.Take());
            return;
        case RequestReader::State::Failed: {
            HttpRequest request = connection.reader.Request();
            request.remoteAddress = connection.address;
            HttpAnswer answer;
            answer.status = connection.reader.FailStatus();
            // The rest of a faulty request cannot be told from the next one: the connection ends.
            connection.busy = true;
            ++busy_;
            Answer(connection, request, std::move(answer), false, false, true);
            return;
        }
        }
    }
}

void HttpService::Dispatch(Connection& connection, HttpRequest request)
{
    request.remoteAddress = connection.address;
    const std::string& connectionHeader = request.Header("Connection");
    ++connection.served;
    const bool closingHeader = connection.served >= options_.keepAliveRequests || connectionHeader == "close";
    const bool close = closingHeader || (request.version == "HTTP/1.0" && connectionHeader != "Keep-Alive");
    const bool head = request.method == "HEAD";
    connection.busy = true;
    ++busy_;
    connection.requestStarted = false;
    Watch(connection, 0);
    for (const RouteEntry& route : routes_) {
        if (route.method != request.method && !(head && route.method == "GET"))
            continue;
        std::smatch match;
        if (!std::regex_match(request.path, match, route.pattern))
            continue;
        for (const auto& group : match)
            request.matches.push_back(group.str());
        pools_[static_cast<size_t>(route.pool)]->Add(
            Job{connection.fd, connection.serial, std::move(request), head, closingHeader, close, &route});
        return;
    }
    HttpAnswer answer;
    answer.status = 404;
    Answer(connection, request, std::move(answer), head, closingHeader, close);
}

std::string HttpService::Prepare(const HttpRequest& request, HttpAnswer& answer, bool head, bool closingHeader) const
{
    if (answer.status >= 400 && answer.body.empty()) {
        answer.body = std::to_string(answer.status) + " " + StatusText(answer.status) + "\n";
        answer.contentType = "text/plain; charset=utf-8";
    }
    if (logger_)
        logger_(request, answer);
    return AnswerBytes(answer, head, closingHeader, options_.keepAliveSeconds, options_.keepAliveRequests);
}

// On the loop thread: an answer made there (faults, unknown paths).
void HttpService::Answer(Connection& connection, const HttpRequest& request, HttpAnswer answer, bool head,
                         bool closingHeader, bool close)
{
    std::string bytes = Prepare(request, answer, head, closingHeader);
    {
        std::lock_guard<std::mutex> guard(doneLock_);
        done_.push_back(Done{connection.fd, connection.serial, std::move(bytes), close});
    }
    TakeFinished();
}

// On a worker thread.
void HttpService::Finish(const RouteEntry& route, Job job)
{
    HttpAnswer answer;
    try {
        route.handler(job.request, answer);
    } catch (const std::exception&) {
        answer = HttpAnswer();
        answer.status = 500;
    }
    std::string bytes = Prepare(job.request, answer, job.head, job.closingHeader);
    {
        std::lock_guard<std::mutex> guard(doneLock_);
        done_.push_back(Done{job.fd, job.serial, std::move(bytes), job.close});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void HttpService::TakeFinished()
{
    std::vector<Done> finished;
    {
        std::lock_guard<std::mutex> guard(doneLock_);
        finished.swap(done_);
    }
    for (Done& done : finished) {
        if (static_cast<size_t>(done.fd) >= connections_.size())
            continue;
        Connection* c = connections_[done.fd].get();
        if (!c || c->serial != done.serial)
            continue;
        c->busy = false;
        --busy_;
        // Answers of hundreds of kilobytes: moved when nothing else waits to be written.
        if (c->out.empty()) {
            c->out = std::move(done.bytes);
            c->outAt = 0;
        } else {
            c->out += done.bytes;
        }
        // Once stopped, no further request is read.
        c->closeAfter = done.close || stopRequested_;
        c->writeSince = Clock::now();
        Flush(*c);
        c = connections_[done.fd].get();
        if (!c || c->serial != done.serial || c->closeAfter || c->lingering)
            continue;
        // Kept alive: the next request may already be buffered.
        c->idleSince = Clock::now();
        if (c->reader.Started()) {
            c->requestStarted = true;
            c->requestSince = Clock::now();
        }
        if (c->outAt >= c->out.size()) {
            c->reader.Resume();
            Advance(*c);
        }
    }
}

void HttpService::Flush(Connection& connection)
{
    while (connection.outAt < connection.out.size()) {
        const ssize_t n = ::send(connection.fd, connection.out.data() + connection.outAt,
                                 connection.out.size() - connection.outAt, MSG_NOSIGNAL);
        if (n > 0) {
            connection.outAt += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Watch(connection, EPOLLOUT);
            return;
        }
        Close(connection.fd);
        return;
    }
    connection.out.clear();
    connection.outAt = 0;
    if (connection.closeAfter) {
        if (stopRequested_ && connection.reader.CurrentState() != RequestReader::State::Failed) {
            Close(connection.fd);
            return;
        }
        ::shutdown(connection.fd, SHUT_WR);
        // Answered: the client may open its next connection at once, before this one is gone.
        Uncount(connection);
        connection.lingering = true;
        connection.lingerUntil = Clock::now() + kLinger;
        Watch(connection, EPOLLIN);
        return;
    }
    Watch(connection, EPOLLIN);
}

void HttpService::Writable(Connection& connection)
{
    const int fd = connection.fd;
    const std::uint64_t serial = connection.serial;
    Flush(connection);
    Connection* c = static_cast<size_t>(fd) < connections_.size() ? connections_[fd].get() : nullptr;
    if (c && c->serial == serial && !c->busy && !c->closeAfter && !c->lingering && c->outAt >= c->out.size()) {
        c->reader.Resume();
        Advance(*c);
    }
}

void HttpService::Sweep()
{
    const auto now = Clock::now();
    const auto request = std::chrono::seconds(options_.requestSeconds);
    const auto idle = std::chrono::seconds(options_.keepAliveSeconds);
    for (size_t fd = 0; fd < connections_.size(); ++fd) {
        const Connection* c = connections_[fd].get();
        if (!c || c->busy)
            continue;
        const bool late = c->lingering               ? now >= c->lingerUntil
                          : c->outAt < c->out.size() ? now - c->writeSince > request
                          : c->requestStarted        ? now - c->requestSince > request
                                                     : now - c->idleSince > idle;
        if (late)
            Close(static_cast<int>(fd));
    }
}
