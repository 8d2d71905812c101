/*
 * Serves HTTP on a loopback port for tests, leaving the bytes of each answer to a handler, so that
 * a test can also answer badly or not at all. One thread accepts connections and starts a worker
 * for each; the worker reads one request, records it, runs the handler and closes the connection.
 * lock_ guards the recorded requests and the worker list, and stopping_ ends the waiting loops
 * when the server is destroyed. A second type holds a port that refuses connections.
 */
#include "support/RawHttpServer.h"

#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

bool RawHttpConnection::Send(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client into an error here, where SIGPIPE would end the whole test process.
        const ssize_t n = ::send(fd_, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void RawHttpConnection::WaitForPeerClose(int maxMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char c;
            if (::recv(fd_, &c, 1, MSG_PEEK) <= 0)
                return;
            // Unread data hides the end of the stream, so it is dropped until recv can report the
            // close.
            char drain[256];
            if (::recv(fd_, drain, sizeof drain, 0) <= 0)
                return;
        }
    }
}

void RawHttpConnection::SleepMs(int ms)
{
    // Short steps let the wait end early when the server stops; 25 ms takes about five of them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

QByteArray RawHttpRequest::Header(const QByteArray& name) const
{
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.left(end < 0 ? raw.size() : end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The socket already listens here, so a client may connect as soon as the constructor returns.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer()
{
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // The accept thread must be gone before the descriptor is closed and the workers are
    // collected: it uses the one and adds to the other.
    acceptThread_.join();
    ::close(listenFd_);
    // The workers are joined without the lock, because Serve takes it to record a request and
    // would otherwise block the join forever.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(lock_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        w.join();
}

QString RawHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

std::vector<RawHttpRequest> RawHttpServer::Requests()
{
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
}

QByteArray RawHttpServer::Answer(int status, const QByteArray& body, const QByteArray& extraHeaders)
{
    // Each extra header must bring its own line end, since the blank line follows directly. Status
    // 200 with the body "ok" gives Content-Length: 2.
    return "HTTP/1.0 " + QByteArray::number(status) + " Status\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n" + extraHeaders + "\r\n" + body;
}

void RawHttpServer::AcceptLoop()
{
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(lock_);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void RawHttpServer::Serve(int fd)
{
    RawHttpRequest request;
    QByteArray& raw = request.raw;
    qsizetype headerEnd = -1;
    qsizetype wanted = -1;
    char buffer[4096];
    // A request comes at once; the limit only ends the wait for a client that never sends one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
        if (headerEnd >= 0 && raw.size() >= wanted)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        raw.append(buffer, n);
        // The whole buffer is searched each time, as the blank line may be split between two
        // reads.
        if (headerEnd < 0 && (headerEnd = raw.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray length = request.Header("Content-Length");
            // With the blank line at 100 and a Content-Length of 20, the request is whole at 100 +
            // 4 + 20 = 124 bytes.
            wanted = headerEnd + 4 + (length.isEmpty() ? 0 : length.toLongLong());
        }
    }
    // Without complete headers the connection is closed unanswered and nothing is recorded. A body
    // cut short still reaches the handler.
    if (headerEnd >= 0) {
        const QList<QByteArray> first = raw.left(raw.indexOf("\r\n")).split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.body = raw.mid(headerEnd + 4);
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Recorded before the handler runs, so a client that has its answer finds its request
            // in Requests().
            requests_.push_back(request);
        }
        RawHttpConnection connection(fd, stopping_);
        handler_(request, connection);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

ClosedPort::ClosedPort()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port); // bound but not listening: the port stays ours and refuses
}

// Closing the socket gives up the port, so the refusal is certain only while this object lives.
ClosedPort::~ClosedPort()
{
    ::close(fd_);
}

QString ClosedPort::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}
