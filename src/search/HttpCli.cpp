/*
 * Runs one blocking HTTP GET or POST through a libcurl easy handle that the object keeps for its
 * lifetime. Perform sets up the request and then waits in curl_easy_perform, which calls OnWrite,
 * OnHeader and OnProgress; these share one Transfer record with it. The callbacks can only stop a
 * transfer and leave a flag, so Perform turns flags, libcurl codes and HTTP statuses into
 * EHttpError afterwards. The answer's body goes to RcvdStream as it arrives, so that stream may
 * already hold data when an exception is thrown.
 */
#include "search/HttpCli.h"

#include <QByteArray>
#include <QIODevice>

#include <chrono>
#include <string_view>
#include <curl/curl.h>
#include <mutex>

const QString THttpCli::DefaultAgent = QStringLiteral("Mozilla/4.0 (compatible; ICS)");
const QString THttpCli::TimeoutReason = QStringLiteral("Request aborted on timeout");

// The number is either a libcurl code or, for an HTTP error, the status itself, such as 404.
EHttpError::EHttpError(const QString& reason, int number)
    : std::runtime_error(reason.toStdString()), Reason(reason), Number(number)
{
}

namespace {

constexpr int kTimeoutNumber = CURLE_OPERATION_TIMEDOUT;
constexpr int kTooLargeNumber = CURLE_FILESIZE_EXCEEDED;

// Lives on Perform's stack for one request; the callbacks reach it through their user pointer.
struct Transfer {
    QIODevice* sink = nullptr;
    qint64 received = 0;
    qint64 limit = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    // Inactivity watch: the time at which the byte counters last moved.
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    std::chrono::steady_clock::time_point lastActivity;
    int timeoutSec = 30;
    bool timedOut = false;
    // The blank line that ends the last answer's header block has arrived. A peer that closes
    // the connection before it would otherwise pass for a whole answer with an empty body.
    bool headersEnded = false;
};

// Counts the bytes before writing them, so the block that would cross the limit never reaches the
// sink. With no sink the body is counted and dropped. Returning fewer bytes than were offered
// makes libcurl end the transfer with a write error.
size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t->received += static_cast<qint64>(bytes);
    t->lastActivity = std::chrono::steady_clock::now();
    if (t->received > t->limit) {
        t->tooLarge = true;
        return 0;
    }
    if (t->sink && t->sink->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
        t->writeFailed = true;
        return 0;
    }
    return bytes;
}

// Header bytes count as activity too: libcurl's progress counters see only the body.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    t->lastActivity = std::chrono::steady_clock::now();
    const std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/")
        t->headersEnded = false; // the status line of a new answer (after a redirect)
    else if (line == "\r\n" || line == "\n")
        t->headersEnded = true;
    return size * count;
}

// libcurl calls this regularly, also while nothing arrives, which is what lets a silent peer be
// noticed. The counters start at -1, so the first call counts as movement even at 0 bytes. With a
// timeout of 30, a transfer quiet since second 12 is stopped by the first call at or after second
// 42; a slow one that keeps moving has no total limit.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = now;
        return 0;
    }
    if (now - t->lastActivity >= std::chrono::seconds(t->timeoutSec)) {
        t->timedOut = true;
        return 1;
    }
    return 0;
}

void GlobalInit()
{
    // curl_global_init has to run before the first handle is made, and clients may be created in
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

THttpCli::THttpCli()
{
    GlobalInit();
    curl_ = curl_easy_init();
}

THttpCli::~THttpCli()
{
    if (curl_)
        curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void THttpCli::Get()
{
    Perform(false);
}

void THttpCli::Post()
{
    Perform(true);
}

void THttpCli::Perform(bool post)
{
    // Cleared first, so that a request that fails early does not leave the previous answer's
    // status behind.
    statusCode_ = 0;
    auto* curl = static_cast<CURL*>(curl_);
    if (!curl)
        throw EHttpError(QStringLiteral("HTTP client could not be created"), CURLE_FAILED_INIT);
    // Drops all options of the previous request but keeps open connections, so every option must
    // be set again below.
    curl_easy_reset(curl);

    const QByteArray url = URL.toUtf8();
    const QByteArray agent = (Agent.isEmpty() ? DefaultAgent : Agent).toUtf8();
    const QByteArray referer = Reference.toUtf8();
    QByteArray body;
    // Reads from the stream's current position to its end. A POST without a stream sends an empty
    // body.
    if (post && SendStream)
        body = SendStream->readAll();

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    // A name with nothing after the colon tells libcurl to leave that header out.
    headers = curl_slist_append(headers, "Expect:");
    if (post)
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");

    Transfer t;
    t.sink = RcvdStream;
    t.limit = MaxAnswerBytes;
    t.timeoutSec = InactivityTimeoutSec > 0 ? InactivityTimeoutSec : 30;
    t.lastActivity = std::chrono::steady_clock::now();

    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, so their targets need the same restriction as the first URL.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    if (!referer.isEmpty())
        curl_easy_setopt(curl, CURLOPT_REFERER, referer.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals, which do not suit a program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.timeoutSec));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    // Without this libcurl would not call OnProgress, and the inactivity watch would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // libcurl keeps only the pointer, so body must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    }

    const CURLcode rc = curl_easy_perform(curl);
    // libcurl does not free the list; releasing it here, ahead of the throws below, covers the
    // failing paths too.
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    statusCode_ = static_cast<int>(status);

    // The flags are tested before the general code: a stop by a callback comes back merely as an
    // abort or write error, which would hide its cause. The libcurl timeout code covers a
    // connection that was not made in time.
    if (t.timedOut || rc == CURLE_OPERATION_TIMEDOUT)
        throw EHttpError(TimeoutReason, kTimeoutNumber);
    if (t.tooLarge)
        throw EHttpError(QStringLiteral("Answer larger than %1 bytes").arg(MaxAnswerBytes), kTooLargeNumber);
    if (rc != CURLE_OK) {
        const QString reason = errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc));
        throw EHttpError(reason, rc);
    }
    if (!t.headersEnded)
        throw EHttpError(QStringLiteral("Connection closed in the middle of the answer's headers"), CURLE_PARTIAL_FILE);
    // 401 and 407 return normally and the caller finds them in the status code; 404, for example,
    // throws with number 404.
    if (status >= 400 && status != 401 && status != 407)
        throw EHttpError(QStringLiteral("HTTP error %1").arg(status), static_cast<int>(status));
}
