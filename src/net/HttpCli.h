#pragma once
// A blocking HTTP client over libcurl, one per thread run. It sends HTTP/1.0 requests with the
// client's fixed Accept header, follows at most 5 redirects, keeps no cookies and uses no
// proxy. A request fails with EHttpError when the connection cannot be made or breaks, when
// nothing moves for InactivityTimeoutSec seconds ("Request aborted on timeout"), when the whole
// exchange takes longer than DeadlineSec seconds or moves fewer than LowSpeedBytesPerSec bytes a
// second over LowSpeedWindowSec seconds (the same reason with the cause after it: a server that
// drips its answer cannot hold a thread), when the answer grows beyond MaxAnswerBytes, or when
// the status is 400 or higher except 401 and 407. A POST follows no redirect: its body (a
// password, say) never goes on to another address, and a redirect answer fails the request.
//
// At program end AbortAll ends every transfer under way at once, whatever the network does, and
// makes every later request fail at once ("Request aborted"), so that worker threads finish
// quickly and the program can wait for them. A THttpStop does the same for the clients of one
// piece of work (a search pass the user stops) and leaves every other transfer running.
#include <QString>

#include <atomic>
#include <memory>
#include <stdexcept>

class QIODevice;

class EHttpError : public std::runtime_error {
public:
    EHttpError(const QString& reason, int number);
    QString Reason;
    int Number;
};

// The stop of one piece of work: once Stop is called, every client that carries it fails at once
// with AbortReason, also in the middle of a transfer. Shared between the thread that makes the
// clients and the one that stops them.
class THttpStop {
public:
    void Stop();
    bool Stopped() const { return stopped_; }

private:
    std::atomic<bool> stopped_{false};
};

class THttpCli {
public:
    THttpCli();
    ~THttpCli();
    THttpCli(const THttpCli&) = delete;
    THttpCli& operator=(const THttpCli&) = delete;

    QString URL;
    QString Reference;                           // sent as Referer when not empty
    QString Agent;                               // User-Agent; the default agent when empty
    QIODevice* SendStream = nullptr;             // body of a POST, from its position to its end
    QIODevice* RcvdStream = nullptr;             // receives the answer body
    std::shared_ptr<const THttpStop> StopSignal; // none: only AbortAll ends a transfer early

    // The limit a new client starts with: 30 seconds in the program. Worker threads make their
    // own clients, so tests that need a quick time-out shorten it here.
    static inline std::atomic<int> DefaultInactivityTimeoutSec{30};

    // The answer size a new client accepts (256 MB in the program); tests of the worker threads
    // lower it here, as they cannot reach the clients those threads make.
    static inline std::atomic<qint64> DefaultMaxAnswerBytes{256ll * 1024 * 1024};

    // The limits on a whole exchange a new client starts with: 10 minutes, and 1024 bytes a
    // second over any 60 seconds; far beyond any real answer. Tests shorten them here.
    static inline std::atomic<int> DefaultDeadlineSec{600};
    static inline std::atomic<int> DefaultLowSpeedBytesPerSec{1024};
    static inline std::atomic<int> DefaultLowSpeedWindowSec{60};

    int InactivityTimeoutSec = DefaultInactivityTimeoutSec;
    int DeadlineSec = DefaultDeadlineSec;
    int LowSpeedBytesPerSec = DefaultLowSpeedBytesPerSec;
    int LowSpeedWindowSec = DefaultLowSpeedWindowSec;
    qint64 MaxAnswerBytes = DefaultMaxAnswerBytes;

    void Get();
    void Post();

    // Status code of the last answer (0 before any answer).
    int StatusCode() const { return statusCode_; }

    static const QString DefaultAgent;  // "Mozilla/4.0 (compatible; ICS)"
    static const QString TimeoutReason; // "Request aborted on timeout"
    static const QString AbortReason;   // "Request aborted"
    static QString DeadlineReason(int seconds);
    static QString LowSpeedReason(int bytesPerSec, int seconds);
    static const QString PostRedirectReason; // "Answer is a redirect, which a POST does not follow"

    // Aborts every request under way in any thread and fails every later one; for program end.
    static void AbortAll();
    // Lets requests run again after AbortAll (tests only: the program never takes it back).
    static void AllowRequests();

private:
    void Perform(bool post);
    void* curl_;
    void* multi_;
    int statusCode_ = 0;
};
