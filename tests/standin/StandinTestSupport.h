#pragma once
// A stand-in server on 127.0.0.1 (any free port) over a temporary data folder, for the tests.
#include "Catalogue.h"
#include "CatalogueStore.h"
#include "DataFolder.h"
#include "StandinServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct TestResource {
    const char* name; // UTF-8
    std::int64_t size;
};

// The stores that the tests run against.
enum class StoreKind { Sqlite, Postgres };
// A new empty database of the kind for StoreAddress::database (empty for SQLite, a new database
// of the shared test PostgreSQL server otherwise).
std::string NewTestDatabase(StoreKind kind);
// The names of the first 10 results of a session's search, best first.
std::vector<std::string> NamesFound(StoreSession& session, const QString& keywords);
std::string StoreName(StoreKind kind);

// A data folder with exactly these resources (ids 1, 2, ... in this order) and accounts, its
// catalogue in the store of the kind.
class TestDataFolder {
public:
    TestDataFolder(const std::vector<TestResource>& resources,
                   const std::vector<std::pair<QString, QString>>& accounts = {}, StoreKind kind = StoreKind::Sqlite);
    const DataFolder& Folder() const { return folder_; }
    const StoreAddress& Address() const { return address_; }
    // The hash that the resource with this id was given.
    static std::string HashOf(std::int64_t id);

private:
    QTemporaryDir dir_;
    DataFolder folder_;
    StoreAddress address_;
};

// A data folder with the first count resources of the sample catalogue that init writes.
class SampleDataFolder {
public:
    explicit SampleDataFolder(int count);
    const DataFolder& Folder() const { return folder_; }

private:
    QTemporaryDir dir_;
    DataFolder folder_;
};

class RunningServer {
public:
    RunningServer(const DataFolder& folder, int maxResults = StandinOptions().maxResults);
    explicit RunningServer(const StoreAddress& address, int maxResults = StandinOptions().maxResults);
    // With options of the test's choosing (port, log and store are the server's own).
    RunningServer(const DataFolder& folder, const std::function<void(StandinOptions&)>& adjust);
    ~RunningServer();
    QString Url(const QString& pathAndQuery) const;
    int Port() const { return port_; }
    std::vector<std::string> LogLines() const;

private:
    mutable std::mutex logLock_;
    std::vector<std::string> log_;
    std::unique_ptr<StandinServer> server_;
    int port_ = 0;
    std::thread thread_;
};

// The client's requests, built with its own encoders.
QString PostLogin(const RunningServer& server, const QString& name, const QString& password);
void PostTongji(const RunningServer& server, const QString& appName, const QString& type);
QByteArray PostSearch(const RunningServer& server, const QString& keywords); // the UTF-8 answer
QString GetResultPage(const RunningServer& server, const QString& keywords, int page);

// One raw exchange: sends the bytes, returns the status code of the answer (0 when none).
int RawStatus(const RunningServer& server, const QByteArray& request, QByteArray* answer = nullptr);
