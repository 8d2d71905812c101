#include "StandinServer.h"

#include "Accounts.h"
#include "CatalogueStore.h"
#include "KeywordQuery.h"
#include "RequestDecoding.h"
#include "SearchAnswer.h"
#include "SitePages.h"
#include "StoreConnections.h"

#include <httplib.h>

#include <QDateTime>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <thread>

namespace {

// The largest request body accepted: a search for about 20,000 Chinese characters. The HTTP
// library alone would refuse form bodies above 8 KB, so the routes that take a body read it
// themselves (see Routes).
constexpr size_t kMaxBodyBytes = 64 * 1024;

const char* kHtml = "text/html; charset=utf-8";
const char* kText = "text/plain; charset=utf-8";
const char* kJson = "application/json; charset=utf-8";

void Fail(httplib::Response& response, int status, const std::string& message)
{
    response.status = status;
    response.set_content(message + "\n", kText);
}

// Every handler runs through this: a fault of the input becomes a 4xx answer, any other
// failure a 500.
void Guard(httplib::Response& response, const std::function<void()>& handle)
{
    try {
        handle();
    } catch (const BadRequest& e) {
        Fail(response, 400, e.what());
    } catch (const KeywordError& e) {
        Fail(response, 400, e.what());
    } catch (const StoreUnavailable& e) {
        Fail(response, 503, std::string("the database is unavailable: ") + e.what());
    } catch (const std::exception& e) {
        Fail(response, 500, std::string("internal error: ") + e.what());
    }
}

const char* StatusText(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Only SO_REUSEADDR: with SO_REUSEPORT (the library's default) a second server on the same port
// would start silently and share the requests. TCP_NODELAY (inherited by accepted sockets): an
// answer goes out as headers and body in two writes, and Nagle's algorithm would hold the body
// back until the client's delayed acknowledgement of the headers.
void SocketOptions(int sock)
{
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// The query fields of a request target, values still percent-encoded.
std::map<std::string, std::string> QueryFields(const std::string& target)
{
    const size_t question = target.find('?');
    if (question == std::string::npos)
        return {};
    return SplitFormFields(std::string_view(target).substr(question + 1));
}

} // namespace

StandinServer::StandinServer(DataFolder folder, StandinOptions options)
    : folder_(std::move(folder)), options_(std::move(options)), http_(std::make_unique<httplib::Server>())
{
    if (options_.threads < 1 || options_.threads > 256)
        throw std::invalid_argument("threads must be from 1 to 256");
    if (options_.maxResults < 1 || options_.maxResults > kMaxResultsLimit)
        throw std::invalid_argument("the answer cap must be from 1 to " + std::to_string(kMaxResultsLimit));
    store_ = OpenStore(StoreAddress{folder_, options_.database});
    connections_ = std::make_unique<StoreConnections>(*store_, options_.threads);
    const int threads = options_.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    http_->set_socket_options(SocketOptions);
    http_->set_payload_max_length(kMaxBodyBytes);
    Routes();
}

StandinServer::~StandinServer()
{
    Stop();
}

void StandinServer::Log(const std::string& line) const
{
    if (options_.log) {
        options_.log(line);
        return;
    }
    static std::mutex lock;
    const std::string stamped =
        QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString() + " " + line + "\n";
    std::lock_guard<std::mutex> guard(lock);
    std::fputs(stamped.c_str(), stderr);
    std::fflush(stderr);
}

int StandinServer::Bind()
{
    const std::string host = "127.0.0.1";
    if (options_.port == 0) {
        const int port = http_->bind_to_any_port(host);
        if (port <= 0)
            throw std::runtime_error("cannot listen on " + host);
        return port;
    }
    if (!http_->bind_to_port(host, options_.port))
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(options_.port)
                                 + " (is another server using the port?)");
    return options_.port;
}

void StandinServer::Serve()
{
    serving_ = true;
    if (!stopRequested_)
        http_->listen_after_bind();
    serving_ = false;
}

void StandinServer::Stop()
{
    stopRequested_ = true;
    // Serve may be between its check and the start of listening; wait for it to listen, so
    // that the stop reaches it.
    while (serving_ && !http_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    http_->stop();
}

void StandinServer::Routes()
{
    auto guarded = [this](void (StandinServer::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& request, httplib::Response& response) {
            Guard(response, [&] { (this->*handler)(request, response); });
        };
    };
    // Routes with a body take it through a content reader: the library's own reading of form
    // bodies stops at 8 KB, while its payload limit (kMaxBodyBytes, answered with 413) still holds.
    auto withBody = [this](void (StandinServer::*handler)(const std::string&, httplib::Response&)) {
        return [this, handler](const httplib::Request&, httplib::Response& response,
                               const httplib::ContentReader& content) {
            std::string body;
            const bool complete = content([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            if (!complete) {
                if (response.status < 400)
                    Fail(response, 400, "the request body could not be read");
                return;
            }
            Guard(response, [&] { (this->*handler)(body, response); });
        };
    };
    http_->Post("/Login", withBody(&StandinServer::Login));
    http_->Post("/Tongji", withBody(&StandinServer::Tongji));
    http_->Post("/QuillfenSearch", withBody(&StandinServer::Search));
    http_->Get("/s.php", guarded(&StandinServer::ResultPage));
    http_->Get(R"(/d/(\d{1,18})\.html)", guarded(&StandinServer::DetailPage));
    http_->Get("/member.php", guarded(&StandinServer::ForumPage));
    http_->Get(R"(/Update/([^/]+))", guarded(&StandinServer::UpdateFile));

    http_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            Fail(response, response.status, std::to_string(response.status) + " " + StatusText(response.status));
    });
    // One line for every answer of 400 or more, whoever produced it.
    http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        if (response.status < 400) {
            if (options_.logRequests)
                Log(std::to_string(response.status) + " " + request.method + " " + request.path);
            return;
        }
        std::string reason = response.body;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        if (reason.size() > 200 || reason.find('<') != std::string::npos)
            reason = StatusText(response.status);
        // The path only: queries and bodies may hold keywords and passwords.
        Log(std::to_string(response.status) + " " + request.method + " " + request.path + " from " + request.remote_addr
            + ": " + reason);
    });
}

void StandinServer::Login(const std::string& body, httplib::Response& response)
{
    const auto fields = SplitFormFields(body);
    const QString name = Unobscure(RequiredField(fields, "UserName"), "UserName");
    const QString password = Unobscure(RequiredField(fields, "Password"), "Password");
    const std::optional<std::string> hash = connections_->Take()->StoredHash(name);
    const bool ok = Accounts::Verify(hash, password);
    response.set_content(ok ? R"({"LoginState":1})" : R"({"LoginState":0})", kJson);
}

void StandinServer::Tongji(const std::string& body, httplib::Response& response)
{
    const auto fields = SplitFormFields(body);
    const QString appName = Unobscure(RequiredField(fields, "AppName"), "AppName");
    const QString type = Unobscure(RequiredField(fields, "TongjiType"), "TongjiType");
    if (appName.isEmpty() || type.isEmpty())
        throw BadRequest("AppName and TongjiType must not be empty");
    connections_->Take()->CountStatistic(appName, type);
    response.set_content("OK", kText);
}

void StandinServer::Search(const std::string& body, httplib::Response& response)
{
    const auto fields = SplitFormFields(body);
    const QString getType = Unobscure(RequiredField(fields, "GetType"), "GetType");
    if (getType != QLatin1String("1"))
        throw BadRequest("unknown GetType (only 1, a keyword search, is known)");
    const std::string value = PercentDecode(RequiredField(fields, "Value1"), true);
    const KeywordQuery query = ParseKeywords(Unobscure(value, "Value1"));
    const std::vector<Resource> results = connections_->Take()->Search(query, options_.maxResults, 0);
    // Moved, not copied: an answer of 2000 resources is some 300 KB.
    response.body = SearchAnswerJson(results);
    response.set_header("Content-Type", kJson);
}

void StandinServer::ResultPage(const httplib::Request& request, httplib::Response& response)
{
    const auto fields = QueryFields(request.target);
    const QString keywords = DecodeUtf8(PercentDecode(RequiredField(fields, "w"), true), "w");
    const auto page = fields.find("page");
    const int pageNumber = page == fields.end() ? 1 : PageNumber(page->second);
    const KeywordQuery query = ParseKeywords(keywords);
    // The site shows the results that the search API answers, ten per page: pages beyond the cap
    // are empty, so that no page costs more than a search does.
    const std::int64_t offset = static_cast<std::int64_t>(pageNumber - 1) * kResultsPerPage;
    const std::int64_t shown = std::min<std::int64_t>(kResultsPerPage, options_.maxResults - offset);
    std::vector<Resource> results;
    bool hasNext = false;
    if (shown > 0) {
        const bool more = offset + shown < options_.maxResults;
        results = connections_->Take()->Search(query, static_cast<int>(shown + (more ? 1 : 0)), offset);
        hasNext = results.size() > static_cast<size_t>(shown);
        if (hasNext)
            results.pop_back();
    }
    response.set_content(ResultPageHtml(keywords.toStdString(), pageNumber, results, hasNext), kHtml);
}

void StandinServer::DetailPage(const httplib::Request& request, httplib::Response& response)
{
    const std::int64_t id = std::stoll(request.matches[1].str());
    const std::optional<Resource> resource = connections_->Take()->Find(id);
    if (!resource) {
        response.status = 404;
        response.set_content(NotFoundPageHtml("没有这个资源"), kHtml);
        return;
    }
    response.set_content(DetailPageHtml(*resource), kHtml);
}

void StandinServer::ForumPage(const httplib::Request& request, httplib::Response& response)
{
    const std::string mod = request.get_param_value("mod");
    if (mod == "tarnwickregister") {
        response.set_content(RegisterPageHtml(), kHtml);
    } else if (mod == "logging" && request.get_param_value("action") == "login") {
        response.set_content(ForumLoginPageHtml(), kHtml);
    } else {
        response.status = 404;
        response.set_content(NotFoundPageHtml("没有这个页面"), kHtml);
    }
}

void StandinServer::UpdateFile(const httplib::Request& request, httplib::Response& response)
{
    // Plain file names only: nothing outside the update folder can be named.
    static const std::regex safeName(R"([A-Za-z0-9][A-Za-z0-9._-]{0,127})");
    const std::string name = request.matches[1].str();
    const std::filesystem::path path = folder_.UpdateFolder() / name;
    std::error_code error;
    if (!std::regex_match(name, safeName) || name.find("..") != std::string::npos
        || !std::filesystem::is_regular_file(path, error)) {
        Fail(response, 404, "no update file " + name);
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        Fail(response, 404, "update file " + name + " cannot be read");
        return;
    }
    std::ostringstream content;
    content << file.rdbuf();
    // The description is text in the client's code page, not UTF-8: no charset is claimed.
    response.set_content(content.str(), name.ends_with(".tw") ? "text/plain" : "application/octet-stream");
}
