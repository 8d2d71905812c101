#pragma once
// A real HTTP server on 127.0.0.1 (ephemeral port) for tests: it records each request's raw
// bytes and lets the test script the answer byte by byte: normal answers, redirects, silence,
// a connection closed mid-answer, slow answers.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RawHttpConnection {
public:
    explicit RawHttpConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) { }
    bool Send(const QByteArray& bytes);
    // Waits until the peer closes the connection, the server stops, or maxMs pass. Without a
    // limit it plays a stalled server: it outlasts any client's inactivity limit by far.
    void WaitForPeerClose(int maxMs = 600'000);
    void SleepMs(int ms);
    bool Stopping() const { return stopping_; }

private:
    int fd_;
    const std::atomic<bool>& stopping_;
};

struct RawHttpRequest {
    QByteArray raw;    // request line, headers and body, exactly as received
    QByteArray method; // "GET", "POST"
    QByteArray target; // "/path?query"
    QByteArray body;
    QByteArray Header(const QByteArray& name) const; // value of the first header of that name
};

class RawHttpServer {
public:
    using Handler = std::function<void(const RawHttpRequest& request, RawHttpConnection& connection)>;
    explicit RawHttpServer(Handler handler);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    quint16 Port() const { return port_; }
    QString Url(const QString& path = QStringLiteral("/")) const;
    std::vector<RawHttpRequest> Requests();

    // A whole HTTP/1.0 answer with Content-Length.
    static QByteArray Answer(int status, const QByteArray& body, const QByteArray& extraHeaders = {});

private:
    void AcceptLoop();
    void Serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex lock_;
    std::vector<std::thread> workers_;
    std::vector<RawHttpRequest> requests_;
};

// A local port on which nothing listens: connections to it are refused. The port stays bound
// while the object lives, so no other program can take it meanwhile.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    quint16 Port() const { return port_; }
    QString Url(const QString& path = QStringLiteral("/")) const;

private:
    int fd_ = -1;
    quint16 port_ = 0;
};
