#pragma once
// Ways a server can misbehave in the middle of an exchange, for the tables of the worker threads'
// fault tests: each serves a good answer badly, or not at all. Meant for clients whose inactivity
// limit is 1 second.
#include "support/RawHttpServer.h"

#include "net/HttpCli.h"

#include <functional>
#include <vector>

struct NetworkFault {
    const char* name;
    // Serves (or fails to serve) goodAnswer, a whole HTTP answer.
    std::function<void(RawHttpConnection&, const QByteArray& goodAnswer)> serve;
    // What the log line of the failed exchange contains; empty when the exchange completes.
    QString logLine;
    // The answer limit of the clients during the case; 0 keeps the program's limit.
    qint64 maxAnswerBytes = 0;
};

// Serves a whole HTTP answer slowly, for clients whose inactivity limit is 1 second: a header
// line or a few body bytes at a time, 25 ms apart, after forty padding header lines. The whole
// takes longer than the limit, yet each pause is a fortieth of it, so even a busy machine cannot
// stretch one to the limit: the exchange completes. (A client sees activity when a header line
// is whole or body bytes arrive, not at each byte of a header line.)
inline void ServeSlowly(RawHttpConnection& c, const QByteArray& answer)
{
    constexpr int kPauseMs = 25;
    const qsizetype statusEnd = answer.indexOf("\r\n") + 2;
    const qsizetype blankLine = answer.indexOf("\r\n\r\n") + 2;
    c.Send(answer.left(statusEnd));
    for (int i = 0; i < 40; ++i) {
        c.SleepMs(kPauseMs);
        c.Send("X-Slowly: " + QByteArray::number(i) + "\r\n");
    }
    for (qsizetype at = statusEnd; at < blankLine;) {
        const qsizetype next = answer.indexOf("\r\n", at) + 2;
        c.SleepMs(kPauseMs);
        c.Send(answer.mid(at, next - at));
        at = next;
    }
    const qsizetype bodyStart = blankLine + 2;
    c.SleepMs(kPauseMs);
    c.Send("\r\n");
    for (qsizetype at = bodyStart; at < answer.size();) {
        const qsizetype piece = at < bodyStart + 64 ? 1 : 64;
        c.SleepMs(kPauseMs);
        c.Send(answer.mid(at, piece));
        at += piece;
    }
}

inline std::vector<NetworkFault> NetworkFaults()
{
    return {
        {"closed in the middle of the headers",
         [](RawHttpConnection& c, const QByteArray& answer) { c.Send(answer.left(answer.indexOf("\r\n") + 10)); },
         QStringLiteral("Connection closed in the middle of the answer's headers")},
        {"closed in the middle of the body",
         [](RawHttpConnection& c, const QByteArray& answer) {
             const qsizetype bodyStart = answer.indexOf("\r\n\r\n") + 4;
             c.Send(answer.left(bodyStart + (answer.size() - bodyStart) / 2));
         },
         QStringLiteral("transfer closed")},
        {"headers, then silence",
         [](RawHttpConnection& c, const QByteArray& answer) {
             c.Send(answer.left(answer.indexOf("\r\n\r\n") + 4));
             c.WaitForPeerClose();
         },
         THttpCli::TimeoutReason},
        {"slow, a line or a few bytes at a time", ServeSlowly, {}},
        {"redirect loop",
         [](RawHttpConnection& c, const QByteArray&) { c.Send(RawHttpServer::Answer(302, "", "Location: /loop\r\n")); },
         QStringLiteral("redirects")},
        {"answer above the limit",
         [](RawHttpConnection& c, const QByteArray&) {
             c.Send(RawHttpServer::Answer(200, QByteArray(64 * 1024, '[')));
         },
         QStringLiteral("Answer larger than 16384 bytes"), 16384},
    };
}

// Lowers the clients' answer limit for one case and puts it back afterwards.
class AnswerLimitForCase {
public:
    explicit AnswerLimitForCase(const NetworkFault& fault) : saved_(THttpCli::DefaultMaxAnswerBytes)
    {
        if (fault.maxAnswerBytes > 0)
            THttpCli::DefaultMaxAnswerBytes = fault.maxAnswerBytes;
    }
    ~AnswerLimitForCase() { THttpCli::DefaultMaxAnswerBytes = saved_; }
    AnswerLimitForCase(const AnswerLimitForCase&) = delete;
    AnswerLimitForCase& operator=(const AnswerLimitForCase&) = delete;

private:
    qint64 saved_;
};
