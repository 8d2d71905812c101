#pragma once
// The stand-in server: the maker's login, statistics, search and update endpoints, the forum
// pages and the resource site, in one HTTP server on 127.0.0.1 over the data folder's database or
// a PostgreSQL database (CatalogueStore.h).
#include "DataFolder.h"

#include <BuildSettings.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib
class CatalogueStore;
class StoreConnections;

inline constexpr int kMaxResultsLimit = 10'000;

struct StandinOptions {
    int port = QF_STANDIN_PORT;                  // 0: any free port
    int threads = 8;                             // worker threads, each with its own database connection
    int maxResults = 2000;                       // most resources in one search API answer (and on the site's pages)
    std::function<void(const std::string&)> log; // one line per event; standard error when empty
    bool logRequests = false;                    // also log every answered request (method and path only)
    std::string database;                        // see StoreAddress: empty for the data folder's SQLite database
};

class StandinServer {
public:
    StandinServer(DataFolder folder, StandinOptions options);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // Binds to 127.0.0.1 and returns the port; throws std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop(); returns when every request under way has been answered.
    void Serve();
    // From any thread, also before Serve() has begun.
    void Stop();

private:
    void Routes();
    void Log(const std::string& line) const;
    void Login(const std::string& body, httplib::Response& response);
    void Tongji(const std::string& body, httplib::Response& response);
    void Search(const std::string& body, httplib::Response& response);
    void ResultPage(const httplib::Request& request, httplib::Response& response);
    void DetailPage(const httplib::Request& request, httplib::Response& response);
    void ForumPage(const httplib::Request& request, httplib::Response& response);
    void UpdateFile(const httplib::Request& request, httplib::Response& response);

    DataFolder folder_;
    StandinOptions options_;
    std::unique_ptr<CatalogueStore> store_;
    std::unique_ptr<StoreConnections> connections_;
    std::unique_ptr<httplib::Server> http_;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stopRequested_{false};
};
