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
    // The deadline of a whole exchange and the lowest speed (bytes a second over 1 second)
    // during the case; 0 keeps the program's.
    int deadlineSec = 0;
    int lowSpeedBytesPerSec = 0;
};

// Drips a whole HTTP answer: the status line, then sixty header lines (or, with inBody, the
// header block and sixty body bytes) a tenth of a second apart, then the rest at once. Each pause
// is a tenth of a 1-second inactivity limit, so only a limit on the whole exchange or on its
// speed ends it before the six seconds are over.
inline void DripFeed(RawHttpConnection& c, const QByteArray& answer, bool inBody)
{
    constexpr int kPauseMs = 100;
    const qsizetype statusEnd = answer.indexOf("\r\n") + 2;
    qsizetype at = statusEnd;
    if (inBody) {
        at = answer.indexOf("\r\n\r\n") + 4;
        c.Send(answer.left(at));
    } else {
        c.Send(answer.left(statusEnd));
    }
    for (int i = 0; i < 60 && !c.Stopping(); ++i) {
        c.SleepMs(kPauseMs);
        if (!inBody) {
            c.Send("X-Drip: " + QByteArray::number(i) + "\r\n");
        } else if (at < answer.size()) {
            c.Send(answer.mid(at, 1));
            ++at;
        }
    }
    c.Send(answer.mid(at));
}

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
         QStringLiteral("redirect")}, // followed too often by a GET, not at all by a POST
        {"answer above the limit",
         [](RawHttpConnection& c, const QByteArray&) {
             c.Send(RawHttpServer::Answer(200, QByteArray(64 * 1024, '[')));
         },
         QStringLiteral("Answer larger than 16384 bytes"), 16384},
        {"a header line every tenth of a second",
         [](RawHttpConnection& c, const QByteArray& answer) { DripFeed(c, answer, false); },
         THttpCli::DeadlineReason(2), 0, 2},
        {"a body byte every tenth of a second",
         [](RawHttpConnection& c, const QByteArray& answer) { DripFeed(c, answer, true); },
         THttpCli::LowSpeedReason(1000, 1), 0, 0, 1000},
    };
}

// Lowers the clients' answer limit, deadline and lowest speed for one case and puts them back
// afterwards.
class AnswerLimitForCase {
public:
    explicit AnswerLimitForCase(const NetworkFault& fault)
        : saved_(THttpCli::DefaultMaxAnswerBytes),
          savedDeadline_(THttpCli::DefaultDeadlineSec),
          savedSpeed_(THttpCli::DefaultLowSpeedBytesPerSec),
          savedWindow_(THttpCli::DefaultLowSpeedWindowSec)
    {
        if (fault.maxAnswerBytes > 0)
            THttpCli::DefaultMaxAnswerBytes = fault.maxAnswerBytes;
        if (fault.deadlineSec > 0)
            THttpCli::DefaultDeadlineSec = fault.deadlineSec;
        if (fault.lowSpeedBytesPerSec > 0) {
            THttpCli::DefaultLowSpeedBytesPerSec = fault.lowSpeedBytesPerSec;
            THttpCli::DefaultLowSpeedWindowSec = 1;
        }
    }
    ~AnswerLimitForCase()
    {
        THttpCli::DefaultMaxAnswerBytes = saved_;
        THttpCli::DefaultDeadlineSec = savedDeadline_;
        THttpCli::DefaultLowSpeedBytesPerSec = savedSpeed_;
        THttpCli::DefaultLowSpeedWindowSec = savedWindow_;
    }
    AnswerLimitForCase(const AnswerLimitForCase&) = delete;
    AnswerLimitForCase& operator=(const AnswerLimitForCase&) = delete;

private:
    qint64 saved_;
    int savedDeadline_, savedSpeed_, savedWindow_;
};
