#pragma once
// Ways a server can misbehave in the middle of an exchange, for the tables of the worker threads'
// fault tests: each serves a good answer badly, or not at all. Meant for clients whose inactivity
// limit is 1 second.
#include "support/RawHttpServer.h"

#include "search/HttpCli.h"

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
             c.WaitForPeerClose(10000);
         },
         THttpCli::TimeoutReason},
        // Longer in all than the inactivity limit (1.6 s for the first 64 bytes alone), but no
        // pause comes near it, even on a busy machine: the exchange completes.
        {"slow, byte by byte",
         [](RawHttpConnection& c, const QByteArray& answer) {
             for (qsizetype at = 0; at < answer.size(); at += at < 64 ? 1 : 64) {
                 c.Send(answer.mid(at, at < 64 ? 1 : 64));
                 c.SleepMs(at < 64 ? 25 : 100);
             }
         },
         {}},
        {"redirect loop",
         [](RawHttpConnection& c, const QByteArray&) {
             c.Send(RawHttpServer::Answer(302, "", "Location: /loop\r\n"));
         },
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
