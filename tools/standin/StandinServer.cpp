#include "StandinServer.h"

#include "Accounts.h"
#include "CatalogueStore.h"
#include "KeywordQuery.h"
#include "RequestDecoding.h"
#include "SearchAnswer.h"
#include "SitePages.h"
#include "StoreConnections.h"

#include "HttpService.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

namespace {

// The largest request body accepted: a search for about 20,000 Chinese characters.
constexpr size_t kMaxBodyBytes = 64 * 1024;

const char* kHtml = "text/html; charset=utf-8";
const char* kText = "text/plain; charset=utf-8";
const char* kJson = "application/json; charset=utf-8";

void Fail(HttpAnswer& answer, int status, const std::string& message)
{
    answer.status = status;
    answer.body = message + "\n";
    answer.contentType = kText;
}

void SetContent(HttpAnswer& answer, std::string body, const char* type)
{
    answer.body = std::move(body);
    answer.contentType = type;
}

// Every handler runs through this: a fault of the input becomes a 4xx answer, any other
// failure a 500.
void Guard(HttpAnswer& response, const std::function<void()>& handle)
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

// The query fields of a request target, values still percent-encoded.
std::map<std::string, std::string> QueryFields(const std::string& target)
{
    const size_t question = target.find('?');
    if (question == std::string::npos)
        return {};
    return SplitFormFields(std::string_view(target).substr(question + 1));
}

HttpServiceOptions ServiceOptions(const StandinOptions& options)
{
    HttpServiceOptions service;
    service.address = options.address;
    service.port = options.port;
    service.backlog = options.backlog;
    service.connectionsPerAddress = options.connectionsPerAddress;
    service.requestSeconds = options.requestSeconds;
    service.maxBodyBytes = kMaxBodyBytes;
    return service;
}

// Control characters of outside text (a request path may carry %0A or %00) as \n, \r, \t or
// \xHH, and the backslash as \\, so that a log line stays one whole line.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char* const kHex = "0123456789ABCDEF";
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

int DefaultWorkerThreads()
{
    // A search keeps its worker's processor busy from start to end: with more workers than
    // processors they would take turns, and every search of a burst would end late. At most 8,
    // so that several servers of one PostgreSQL database stay within its connection limit.
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

StandinServer::StandinServer(DataFolder folder, StandinOptions options)
    : folder_(std::move(folder)), options_(std::move(options)), loginBackoff_(options_.loginBackoff)
{
    if (options_.threads < 1 || options_.threads > 256)
        throw std::invalid_argument("threads must be from 1 to 256");
    if (options_.loginThreads < 1 || options_.loginThreads > 256)
        throw std::invalid_argument("login threads must be from 1 to 256");
    if (options_.maxResults < 1 || options_.maxResults > kMaxResultsLimit)
        throw std::invalid_argument("the answer cap must be from 1 to " + std::to_string(kMaxResultsLimit));
    http_ = std::make_unique<HttpService>(ServiceOptions(options_));
    if (const StoreAddress address{folder_, options_.database}; !address.IsPostgres()) {
        if (const std::string warning = DataFolderExposure(address.SqliteFolder()); !warning.empty())
            Log(warning);
    }
    store_ = OpenStore(StoreAddress{folder_, options_.database});
    store_->KeepRows(static_cast<size_t>(options_.rowCacheMb) << 20);
    connections_ = std::make_unique<StoreConnections>(*store_, options_.threads + options_.loginThreads);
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
    // ISO 8601 with the offset from UTC, so that lines of servers in other zones compare.
    const QDateTime now = QDateTime::currentDateTime();
    const std::string stamped =
        now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString() + " " + line + "\n";
    std::lock_guard<std::mutex> guard(lock);
    std::fputs(stamped.c_str(), stderr);
    std::fflush(stderr);
}

int StandinServer::Bind()
{
    return http_->Bind();
}

void StandinServer::Serve()
{
    http_->Serve();
}

void StandinServer::Stop()
{
    http_->Stop();
}

void StandinServer::Routes()
{
    auto guarded = [this](void (StandinServer::*handler)(const HttpRequest&, HttpAnswer&)) {
        return [this, handler](const HttpRequest& request, HttpAnswer& answer) {
            Guard(answer, [&] { (this->*handler)(request, answer); });
        };
    };
    const int workers = http_->AddPool(options_.threads);
    // The password checks are slow on purpose (argon2id): they have threads of their own, so
    // that a flood of logins does not hold up the searches.
    const int logins = http_->AddPool(options_.loginThreads);
    http_->Route("POST", "/Login", logins, guarded(&StandinServer::Login));
    http_->Route("POST", "/Tongji", workers, guarded(&StandinServer::Tongji));
    http_->Route("POST", "/QuillfenSearch", workers, guarded(&StandinServer::Search));
    http_->Route("GET", "/s.php", workers, guarded(&StandinServer::ResultPage));
    http_->Route("GET", R"(/d/(\d{1,18})\.html)", workers, guarded(&StandinServer::DetailPage));
    http_->Route("GET", "/member.php", workers, guarded(&StandinServer::ForumPage));
    http_->Route("GET", R"(/Update/([^/]+))", workers, guarded(&StandinServer::UpdateFile));

    // One line for every answer of 400 or more, whoever produced it.
    http_->SetLogger([this](const HttpRequest& request, const HttpAnswer& answer) {
        if (answer.status < 400) {
            if (options_.logRequests)
                Log(std::to_string(answer.status) + " " + Escaped(request.method) + " " + Escaped(request.path));
            return;
        }
        std::string reason = answer.body;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        if (reason.size() > 200 || reason.find('<') != std::string::npos)
            reason = StatusText(answer.status);
        // The path only: queries and bodies may hold keywords and passwords.
        Log(std::to_string(answer.status) + " " + Escaped(request.method) + " " + Escaped(request.path) + " from "
            + request.remoteAddress + ": " + Escaped(reason));
    });
}

void StandinServer::Login(const HttpRequest& request, HttpAnswer& answer)
{
    const auto fields = SplitFormFields(request.body);
    const QString name = Unobscure(RequiredField(fields, "UserName"), "UserName");
    const QString password = Unobscure(RequiredField(fields, "Password"), "Password");
    // A guess while the account or the address waits gets the answer of a wrong password,
    // whatever the password: the guesser learns nothing from it.
    const std::string account = name.toStdString();
    bool ok = false;
    if (!loginBackoff_.Waiting(account, request.remoteAddress)) {
        const std::optional<std::string> hash = connections_->Take()->StoredHash(name);
        ok = Accounts::Verify(hash, password);
        if (ok)
            loginBackoff_.Succeeded(account, request.remoteAddress);
        else
            loginBackoff_.Failed(account, request.remoteAddress);
    }
    SetContent(answer, ok ? R"({"LoginState":1})" : R"({"LoginState":0})", kJson);
}

void StandinServer::Tongji(const HttpRequest& request, HttpAnswer& answer)
{
    const auto fields = SplitFormFields(request.body);
    const QString appName = Unobscure(RequiredField(fields, "AppName"), "AppName");
    const QString type = Unobscure(RequiredField(fields, "TongjiType"), "TongjiType");
    if (appName.isEmpty() || type.isEmpty())
        throw BadRequest("AppName and TongjiType must not be empty");
    connections_->Take()->CountStatistic(appName, type);
    SetContent(answer, "OK", kText);
}

void StandinServer::Search(const HttpRequest& request, HttpAnswer& answer)
{
    const auto fields = SplitFormFields(request.body);
    const QString getType = Unobscure(RequiredField(fields, "GetType"), "GetType");
    if (getType != QLatin1String("1"))
        throw BadRequest("unknown GetType (only 1, a keyword search, is known)");
    const std::string value = PercentDecode(RequiredField(fields, "Value1"), true);
    const KeywordQuery query = ParseKeywords(Unobscure(value, "Value1"));
    const std::vector<Resource> results = connections_->Take()->Search(query, options_.maxResults, 0);
    SetContent(answer, SearchAnswerJson(results), kJson);
}

void StandinServer::ResultPage(const HttpRequest& request, HttpAnswer& answer)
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
    SetContent(answer, ResultPageHtml(keywords.toStdString(), pageNumber, results, hasNext), kHtml);
}

void StandinServer::DetailPage(const HttpRequest& request, HttpAnswer& answer)
{
    const std::int64_t id = std::stoll(request.matches[1]);
    const std::optional<Resource> resource = connections_->Take()->Find(id);
    if (!resource) {
        answer.status = 404;
        SetContent(answer, NotFoundPageHtml("没有这个资源"), kHtml);
        return;
    }
    SetContent(answer, DetailPageHtml(*resource), kHtml);
}

void StandinServer::ForumPage(const HttpRequest& request, HttpAnswer& answer)
{
    const std::string mod = request.QueryValue("mod");
    if (mod == "tarnwickregister") {
        SetContent(answer, RegisterPageHtml(), kHtml);
    } else if (mod == "logging" && request.QueryValue("action") == "login") {
        SetContent(answer, ForumLoginPageHtml(), kHtml);
    } else {
        answer.status = 404;
        SetContent(answer, NotFoundPageHtml("没有这个页面"), kHtml);
    }
}

void StandinServer::UpdateFile(const HttpRequest& request, HttpAnswer& answer)
{
    // Plain file names only: nothing outside the update folder can be named.
    static const std::regex safeName(R"([A-Za-z0-9][A-Za-z0-9._-]{0,127})");
    const std::string& name = request.matches[1];
    const std::filesystem::path path = folder_.UpdateFolder() / name;
    std::error_code error;
    if (!std::regex_match(name, safeName) || name.find("..") != std::string::npos
        || !std::filesystem::is_regular_file(path, error)) {
        Fail(answer, 404, "no update file " + name);
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        Fail(answer, 404, "update file " + name + " cannot be read");
        return;
    }
    std::ostringstream content;
    content << file.rdbuf();
    // The description is text in the client's code page, not UTF-8: no charset is claimed.
    SetContent(answer, content.str(), name.ends_with(".tw") ? "text/plain" : "application/octet-stream");
}
