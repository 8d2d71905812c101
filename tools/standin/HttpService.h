#pragma once
// The stand-in server's HTTP layer: one event loop thread does all the waiting (accepting,
// reading requests, writing answers, with epoll), and only whole requests go to the worker
// pools. So no client, idle or slow, holds a worker: a worker is busy only while a handler runs.
//
// Limits: a request must arrive whole within requestSeconds of its first byte; a kept-alive
// connection may idle keepAliveSeconds between requests and serves keepAliveRequests of them;
// each client address may hold connectionsPerAddress connections (more are closed at once).
#include "HttpMessage.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct HttpServiceOptions {
    std::string address = "127.0.0.1"; // an IPv4 or IPv6 address to listen on
    int port = 0;                      // 0: any free port
    int backlog = 1024;                // the kernel's queue of connections not yet accepted
    int connectionsPerAddress = 64;
    int requestSeconds = 10;
    int keepAliveSeconds = 5;
    int keepAliveRequests = 5;
    size_t maxBodyBytes = 64 * 1024; // larger bodies are answered with 413
};

class HttpService {
public:
    using Handler = std::function<void(const HttpRequest&, HttpAnswer&)>;
    // Called for every answer, from the thread that made it.
    using Logger = std::function<void(const HttpRequest&, const HttpAnswer&)>;

    explicit HttpService(HttpServiceOptions options);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // A pool of worker threads for the routes given its number; returns the number.
    int AddPool(int threads);
    // GET routes answer HEAD too. pattern must match the whole decoded path; its groups are the
    // request's matches. Unmatched requests are answered with 404.
    void Route(const std::string& method, const std::string& pattern, int pool, Handler handler);
    void SetLogger(Logger logger) { logger_ = std::move(logger); }

    // Listens and returns the port; throws std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop(); returns when every request under way has been answered.
    void Serve();
    // From any thread, also before Serve() has begun.
    void Stop();

    struct Connection;
    struct Job;
    class Pool;

private:
    struct RouteEntry {
        std::string method;
        std::regex pattern;
        int pool;
        Handler handler;
    };
    struct Done {
        int fd;
        std::uint64_t serial;
        std::string bytes;
        bool close;
    };

    void Loop();
    void Accept();
    void Readable(Connection& connection);
    void Writable(Connection& connection);
    void Advance(Connection& connection);
    void Dispatch(Connection& connection, HttpRequest request);
    void Answer(Connection& connection, const HttpRequest& request, HttpAnswer answer, bool head, bool closingHeader,
                bool close);
    void Flush(Connection& connection);
    void Watch(Connection& connection, unsigned events);
    void Close(int fd);
    void Uncount(Connection& connection);
    void TakeFinished();
    void Sweep();
    void Finish(const RouteEntry& route, Job job);
    std::string Prepare(const HttpRequest& request, HttpAnswer& answer, bool head, bool closingHeader) const;

    HttpServiceOptions options_;
    std::vector<RouteEntry> routes_;
    std::vector<std::unique_ptr<Pool>> pools_;
    Logger logger_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    bool acceptPaused_ = false;
    std::atomic<bool> stopRequested_{false};
    std::uint64_t nextSerial_ = 1;
    std::vector<std::unique_ptr<Connection>> connections_; // by descriptor
    std::unordered_map<std::string, int> perAddress_;
    int busy_ = 0; // requests at a worker

    std::mutex doneLock_;
    std::vector<Done> done_;
};
