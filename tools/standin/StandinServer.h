#pragma once
// The stand-in server: the maker's login, statistics, search and update endpoints, the forum
// pages and the resource site, in one HTTP server (HttpService.h) over the data folder's database or
// a PostgreSQL database (CatalogueStore.h).
#include "DataFolder.h"
#include "LoginBackoff.h"

#include <BuildSettings.h>

#include <functional>
#include <memory>
#include <string>

class CatalogueStore;
class HttpService;
class StoreConnections;
struct HttpAnswer;
struct HttpRequest;

inline constexpr int kMaxResultsLimit = 10'000;

// The worker threads a server has unless told: one for each processor it may run on, at most 8.
int DefaultWorkerThreads();

struct StandinOptions {
    std::string address = "127.0.0.1";           // the address to listen on (IPv4 or IPv6)
    int port = QF_STANDIN_PORT;                  // 0: any free port
    int backlog = 1024;                          // connections the kernel queues before they are accepted
    int connectionsPerAddress = 64;              // open connections of one client address
    int requestSeconds = 10;                     // a request must arrive whole within this, from its first byte
    int threads = DefaultWorkerThreads();        // worker threads, each with its own database connection
    int loginThreads = 2;                        // threads of their own for the password checks of logins
    int maxResults = 2000;                       // most resources in one search API answer (and on the site's pages)
    std::function<void(const std::string&)> log; // one line per event; standard error when empty
    bool logRequests = false;                    // also log every answered request (method and path only)
    std::string database;                        // see StoreAddress: empty for the data folder's SQLite database
    int rowCacheMb = 256;                        // rows and chunks kept for later searches (CatalogueStore::KeepRows)
    LoginBackoffSettings loginBackoff;           // waits after repeated failed logins
};

class StandinServer {
public:
    StandinServer(DataFolder folder, StandinOptions options);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // Listens on the address and returns the port; throws std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop(); returns when every request under way has been answered.
    void Serve();
    // From any thread, also before Serve() has begun.
    void Stop();

private:
    void Routes();
    void Log(const std::string& line) const;
    void Login(const HttpRequest& request, HttpAnswer& answer);
    void Tongji(const HttpRequest& request, HttpAnswer& answer);
    void Search(const HttpRequest& request, HttpAnswer& answer);
    void ResultPage(const HttpRequest& request, HttpAnswer& answer);
    void DetailPage(const HttpRequest& request, HttpAnswer& answer);
    void ForumPage(const HttpRequest& request, HttpAnswer& answer);
    void UpdateFile(const HttpRequest& request, HttpAnswer& answer);

    DataFolder folder_;
    StandinOptions options_;
    std::unique_ptr<CatalogueStore> store_;
    std::unique_ptr<StoreConnections> connections_;
    std::unique_ptr<HttpService> http_;
    LoginBackoff loginBackoff_;
};
