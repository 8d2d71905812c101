#include "net/HttpCli.h"

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <set>
#include <string_view>

const QString THttpCli::DefaultAgent = QStringLiteral("Mozilla/4.0 (compatible; ICS)");
const QString THttpCli::TimeoutReason = QStringLiteral("Request aborted on timeout");
const QString THttpCli::AbortReason = QStringLiteral("Request aborted");
const QString THttpCli::PostRedirectReason = QStringLiteral("Answer is a redirect, which a POST does not follow");

QString THttpCli::DeadlineReason(int seconds)
{
    return TimeoutReason + QStringLiteral(": no whole answer within %1 seconds").arg(seconds);
}

QString THttpCli::LowSpeedReason(int bytesPerSec, int seconds)
{
    return TimeoutReason
           + QStringLiteral(": fewer than %1 bytes a second for %2 seconds").arg(bytesPerSec).arg(seconds);
}

// The base class gets the text as UTF-8, so a handler that only knows std::exception can decode
// what() and lose nothing.
EHttpError::EHttpError(const QString& reason, int number)
    : std::runtime_error(reason.toStdString()), Reason(reason), Number(number)
{
}

namespace {

constexpr int kTimeoutNumber = CURLE_OPERATION_TIMEDOUT;
constexpr int kTooLargeNumber = CURLE_FILESIZE_EXCEEDED;
constexpr int kAbortNumber = CURLE_ABORTED_BY_CALLBACK;
// How long one wait for the network may last before the loop looks around again; AbortAll wakes
// the wait at once, so this only bounds the inactivity watch's resolution.
constexpr int kPollMs = 1000;

// Set by one thread while others transfer, hence atomic. It stays set until AllowRequests, so
// later requests fail as well.
std::atomic<bool> gAborted{false};
// The multi handles of the transfers under way, so that AbortAll can wake their waits.
std::mutex gPerformingLock;
std::set<CURLM*> gPerforming;

// Registers a transfer's multi handle for the length of its run.
class PerformingTransfer {
public:
    explicit PerformingTransfer(CURLM* multi) : multi_(multi)
    {
        std::lock_guard<std::mutex> lock(gPerformingLock);
        gPerforming.insert(multi_);
    }
    // Waits for the lock while AbortAll walks the set, so a handle cannot be destroyed between
    // being found there and being woken.
    ~PerformingTransfer()
    {
        std::lock_guard<std::mutex> lock(gPerformingLock);
        gPerforming.erase(multi_);
    }
    PerformingTransfer(const PerformingTransfer&) = delete;
    PerformingTransfer& operator=(const PerformingTransfer&) = delete;

private:
    CURLM* multi_;
};

// Wakes the waits of every transfer under way, so that each looks at its stop flags at once.
void WakeTransfers()
{
    std::lock_guard<std::mutex> lock(gPerformingLock);
    for (CURLM* multi : gPerforming)
        curl_multi_wakeup(multi);
}

bool StopRequested(const THttpStop* stop)
{
    return gAborted || (stop && stop->Stopped());
}

struct Transfer {
    const THttpStop* stop = nullptr;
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
    // Limits on the whole exchange: its deadline, and the lowest speed over each window.
    std::chrono::steady_clock::time_point started;
    int deadlineSec = 600;
    bool deadlinePassed = false;
    int lowSpeedBytesPerSec = 0;
    int lowSpeedWindowSec = 60;
    std::chrono::steady_clock::time_point windowStart;
    curl_off_t windowStartBytes = 0;
    curl_off_t headerBytes = 0;
    bool tooSlow = false;
    // The blank line that ends the last answer's header block has arrived. A peer that closes
    // the connection before it would otherwise pass for a whole answer with an empty body.
    bool headersEnded = false;
};

// Returning fewer bytes than were delivered makes libcurl end the transfer with a write error.
size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t->received += static_cast<qint64>(bytes);
    t->lastActivity = std::chrono::steady_clock::now();
    // The block that crosses the limit is dropped whole: with a limit of 100 and 90 bytes
    // received, a block of 20 makes 110 and none of it is written. Exactly 100 bytes still pass.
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
    t->headerBytes += static_cast<curl_off_t>(size * count);
    const std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/")
        t->headersEnded = false; // the status line of a new answer (after a redirect)
    else if (line == "\r\n" || line == "\n")
        t->headersEnded = true;
    return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(user);
    if (StopRequested(t->stop))
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (now - t->started >= std::chrono::seconds(t->deadlineSec)) {
        t->deadlinePassed = true;
        return 1;
    }
    if (t->lowSpeedBytesPerSec > 0 && now - t->windowStart >= std::chrono::seconds(t->lowSpeedWindowSec)) {
        const curl_off_t moved = dlnow + ulnow + t->headerBytes;
        if (moved - t->windowStartBytes < curl_off_t(t->lowSpeedBytesPerSec) * t->lowSpeedWindowSec) {
            t->tooSlow = true;
            return 1;
        }
        t->windowStart = now;
        t->windowStartBytes = moved;
    }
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
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Runs one transfer on the client's own multi handle (what curl_easy_perform does inside, but
// with a wait that AbortAll can cut short). Returns the transfer's result; aborted tells whether
// AbortAll ended it.
CURLcode RunTransfer(CURL* curl, CURLM* multi, const THttpStop* stop, bool& aborted)
{
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_RECV_ERROR;
    {
        // Registered before the first look at the flag: an AbortAll after that look wakes the wait.
        PerformingTransfer performing(multi);
        for (;;) {
            if (StopRequested(stop)) {
                aborted = true;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            bool done = false;
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                    result = message->data.result;
                    done = true;
                }
            }
            if (done || running == 0)
                break;
            if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK)
                break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

} // namespace

// A handle that could not be created stays null here; Perform reports it, so constructing a client
// does not throw for it.
THttpCli::THttpCli()
{
    GlobalInit();
    curl_ = curl_easy_init();
    multi_ = curl_multi_init();
}

THttpCli::~THttpCli()
{
    if (curl_)
        curl_easy_cleanup(static_cast<CURL*>(curl_));
    if (multi_)
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void THttpCli::AbortAll()
{
    gAborted = true;
    WakeTransfers();
}

void THttpStop::Stop()
{
    stopped_ = true;
    WakeTransfers();
}

void THttpCli::AllowRequests()
{
    gAborted = false;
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
    statusCode_ = 0;
    auto* curl = static_cast<CURL*>(curl_);
    if (!curl || !multi_)
        throw EHttpError(QStringLiteral("HTTP client could not be created"), CURLE_FAILED_INIT);
    if (StopRequested(StopSignal.get()))
        throw EHttpError(AbortReason, kAbortNumber);
    curl_easy_reset(curl);

    const QByteArray url = URL.toUtf8();
    const QByteArray agent = (Agent.isEmpty() ? DefaultAgent : Agent).toUtf8();
    const QByteArray referer = Reference.toUtf8();
    QByteArray body;
    if (post && SendStream)
        body = SendStream->readAll();

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    headers = curl_slist_append(headers, "Expect:");
    if (post)
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");

    Transfer t;
    t.stop = StopSignal.get();
    t.sink = RcvdStream;
    t.limit = MaxAnswerBytes;
    t.timeoutSec = InactivityTimeoutSec > 0 ? InactivityTimeoutSec : 30;
    t.lastActivity = std::chrono::steady_clock::now();
    t.started = t.lastActivity;
    t.windowStart = t.lastActivity;
    t.deadlineSec = DeadlineSec > 0 ? DeadlineSec : 600;
    t.lowSpeedBytesPerSec = LowSpeedBytesPerSec;
    t.lowSpeedWindowSec = LowSpeedWindowSec > 0 ? LowSpeedWindowSec : 60;

    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    if (!referer.isEmpty())
        curl_easy_setopt(curl, CURLOPT_REFERER, referer.constData());
    // A POST's body goes to the address it was meant for and nowhere else.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, post ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.timeoutSec));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    }

    bool aborted = false;
    const CURLcode rc = RunTransfer(curl, static_cast<CURLM*>(multi_), t.stop, aborted);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    statusCode_ = static_cast<int>(status);

    if (aborted
        || (rc == CURLE_ABORTED_BY_CALLBACK && StopRequested(t.stop) && !t.timedOut && !t.deadlinePassed && !t.tooSlow))
        throw EHttpError(AbortReason, kAbortNumber);
    if (t.deadlinePassed)
        throw EHttpError(DeadlineReason(t.deadlineSec), kTimeoutNumber);
    if (t.tooSlow)
        throw EHttpError(LowSpeedReason(t.lowSpeedBytesPerSec, t.lowSpeedWindowSec), kTimeoutNumber);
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
    char* redirect = nullptr;
    if (post && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
        throw EHttpError(PostRedirectReason + QStringLiteral(" (status %1)").arg(status), static_cast<int>(status));
    if (status >= 400 && status != 401 && status != 407)
        throw EHttpError(QStringLiteral("HTTP error %1").arg(status), static_cast<int>(status));
}
