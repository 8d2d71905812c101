#include "StandinTestSupport.h"

#include "Accounts.h"
#include "SampleCatalogue.h"
#include "Sqlite.h"
#include "TemporaryPostgres.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"
#include "net/UrlEncode.h"
#include "platform/CodePage.h"
#include "util/Obscure.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::string NewTestDatabase(StoreKind kind)
{
    return kind == StoreKind::Sqlite ? std::string() : TemporaryPostgres::Shared().NewDatabase();
}

std::vector<std::string> NamesFound(StoreSession& session, const QString& keywords)
{
    std::vector<std::string> found;
    for (const Resource& r : session.Search(ParseKeywords(keywords), 10, 0))
        found.push_back(r.name);
    return found;
}

std::string StoreName(StoreKind kind)
{
    return kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
}

// The members build on each other in declaration order: temporary directory, folder inside it,
// then the address made from the folder. Reordering them in the class would break this.
TestDataFolder::TestDataFolder(const std::vector<TestResource>& resources,
                               const std::vector<std::pair<QString, QString>>& accounts, StoreKind kind)
    : folder_{std::filesystem::path(dir_.path().toStdString()) / "data"}, address_{folder_, NewTestDatabase(kind)}
{
    auto store = CreateStore(address_);
    {
        // The import has its own scope, so it is committed and gone before a session is opened for
        // the accounts. The hash is derived from i + 1, which must equal the id the store gives;
        // this holds for a new catalogue filled in order.
        auto import = store->BeginImport();
        for (size_t i = 0; i < resources.size(); ++i)
            import->Add(QString::fromUtf8(resources[i].name), resources[i].size,
                        HashOf(static_cast<std::int64_t>(i + 1)));
        import->Commit();
    }
    auto session = store->Connect();
    for (const auto& [name, password] : accounts)
        session->SetPassword(name, password);
}

SampleDataFolder::SampleDataFolder(int count) : folder_{std::filesystem::path(dir_.path().toStdString()) / "sample"}
{
    auto db = CreateDataFolder(folder_);
    // One transaction spans the whole fill, which spares SQLite a commit for each row. Finish
    // comes before Commit so that whatever it writes belongs to the same transaction.
    SqliteTransaction transaction(*db);
    CatalogueWriter writer(*db);
    SampleCatalogue samples;
    for (int i = 0; i < count; ++i) {
        const SampleResource r = samples.Next();
        writer.Add(r.name, r.size, r.hashHex);
    }
    writer.Finish();
    transaction.Commit();
}

// Gives each test id a distinct, predictable hash of 32 upper-case hex digits; the buffer has one
// more place for the terminating zero. Id 3 gives 3 x 0x1234567 = 0x369D035, padded with 25 zeros
// on the left.
std::string TestDataFolder::HashOf(std::int64_t id)
{
    char hash[33];
    std::snprintf(hash, sizeof hash, "%032llX", static_cast<unsigned long long>(id) * 0x1234567ull);
    return hash;
}

RunningServer::RunningServer(const DataFolder& folder, int maxResults)
    : RunningServer(StoreAddress{folder, {}}, maxResults)
{
}

RunningServer::RunningServer(const StoreAddress& address, int maxResults)
    : RunningServer(address.folder, [&](StandinOptions& options) {
          options.database = address.database;
          options.maxResults = maxResults;
      })
{
}

RunningServer::RunningServer(const DataFolder& folder, const std::function<void(StandinOptions&)>& adjust)
{
    StandinOptions options;
    options.threads = 4;
    adjust(options);
    options.port = 0;
    options.log = [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(logLock_);
        log_.push_back(line);
    };
    server_ = std::make_unique<StandinServer>(folder, options);
    port_ = server_->Bind();
    thread_ = std::thread([this] { server_->Serve(); });
}

// Stop lets Serve return, and only then can join finish. Destroying a thread that was not joined
// would terminate the program.
RunningServer::~RunningServer()
{
    server_->Stop();
    thread_.join();
}

QString RunningServer::Url(const QString& pathAndQuery) const
{
    // The path is inserted last on purpose: percent-encoded text such as %99 looks like a place
    // marker and would be open to replacement by a later arg call.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery);
}

// Returns a copy made under the lock, so the caller can walk it while the server goes on logging.
std::vector<std::string> RunningServer::LogLines() const
{
    std::lock_guard<std::mutex> lock(logLock_);
    return log_;
}

QString PostLogin(const RunningServer& server, const QString& name, const QString& password)
{
    THttpCli client;
    return HttpPostForm(
        client, server.Url(QStringLiteral("/Login")),
        {QStringLiteral("UserName=") + ObscureText(name), QStringLiteral("Password=") + ObscureText(password)}, false,
        AnswerDecoding::Ansi);
}

void PostTongji(const RunningServer& server, const QString& appName, const QString& type)
{
    THttpCli client;
    HttpPostForm(client, server.Url(QStringLiteral("/Tongji")),
                 {QStringLiteral("AppName=") + ObscureText(appName), QStringLiteral("TongjiType=") + ObscureText(type)},
                 true, AnswerDecoding::Ansi);
}

QByteArray PostSearch(const RunningServer& server, const QString& keywords)
{
    THttpCli client;
    // The order matters: the text is obscured first and percent-encoded last, so that the encoding
    // protects the characters that obscuring produces.
    const QString value = QString::fromLatin1(UrlEncodeAnsi(ToAnsi(ObscureText(keywords))));
    const QString answer =
        HttpPostForm(client, server.Url(QStringLiteral("/QuillfenSearch")),
                     {QStringLiteral("GetType=") + ObscureText(QStringLiteral("1")), QStringLiteral("Value1=") + value},
                     false, AnswerDecoding::Utf8);
    return answer.toUtf8();
}

// Unlike PostSearch, the keywords go into the address as percent-encoded UTF-8 and are not
// obscured. Pages count from 1.
QString GetResultPage(const RunningServer& server, const QString& keywords, int page)
{
    THttpCli client;
    const QString url = server.Url(QStringLiteral("/s.php?w=")) + QString::fromLatin1(UrlEncodeAnsi(keywords.toUtf8()))
                        + QStringLiteral("&order=0&page=") + QString::number(page);
    return HttpGetText(client, url, server.Url(QStringLiteral("/")), AnswerDecoding::Utf8);
}

// Uses a plain socket so that a test can send bytes that no proper HTTP client would produce.
int RawStatus(const RunningServer& server, const QByteArray& request, QByteArray* answer)
{
    const QUrl url(server.Url(QStringLiteral("/")));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(url.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        qsizetype sent = 0;
        // send may take only part of the data, so the loop goes on from the first unsent byte.
        // MSG_NOSIGNAL turns a connection closed by the server into an error result instead of a
        // signal that kills the test. After such an error the answer is still read, as the server
        // may have replied before taking the whole request.
        while (sent < request.size()) {
            const ssize_t n =
                ::send(fd, request.constData() + sent, static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        char buffer[4096];
        ssize_t n;
        // Reads until the server closes the connection, so a request that leaves it open makes
        // this call wait.
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, n);
    }
    ::close(fd);
    if (answer)
        *answer = received;
    // "HTTP/1.1 400 Bad Request"
    if (!received.startsWith("HTTP/1.") || received.size() < 12)
        return 0;
    // The code takes characters 9 to 11, right after "HTTP/1.1 "; the length check above ensures
    // they exist. Text that is no number gives 0, the same as no answer.
    return received.mid(9, 3).toInt();
}
