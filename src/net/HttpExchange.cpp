/*
 * Wraps the client's stream interface so that callers pass and receive text. Both exchanges set
 * the client's request properties, attach local buffers, run the blocking request and decode the
 * collected bytes. EHttpError passes through to the caller, and StreamScope detaches the buffers
 * either way.
 */
#include "net/HttpExchange.h"

#include "net/HttpCli.h"
#include "platform/CodePage.h"

#include <QBuffer>

const QString BrowserUserAgent =
    QStringLiteral("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR 2.0.50727; "
                   ".NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C; .NET4.0E)");

namespace {

QString Decode(const QByteArray& bytes, AnswerDecoding decoding)
{
    return decoding == AnswerDecoding::Utf8 ? QString::fromUtf8(bytes) : FromAnsi(bytes);
}

// Clears the client's stream properties on every way out.
struct StreamScope {
    // The buffers are locals of the calling function. Declared after them, the scope is destroyed
    // first, so the client never keeps a pointer to a dead buffer.
    THttpCli& client;
    ~StreamScope()
    {
        client.SendStream = nullptr;
        client.RcvdStream = nullptr;
    }
};

} // namespace

QString HttpGetText(THttpCli& client, const QString& url, const QString& referer, AnswerDecoding decoding)
{
    client.URL = url;
    client.Reference = referer;
    client.Agent = BrowserUserAgent;
    QByteArray answer;
    QBuffer received(&answer);
    received.open(QIODevice::WriteOnly);
    StreamScope scope{client};
    client.RcvdStream = &received;
    client.Get();
    return Decode(answer, decoding);
}

QByteArray BuildFormBody(const QStringList& fields)
{
    // The fields "a=1" and "b=2" become "a=1&b=2". An "&" inside a value is not escaped and would
    // read as a separator.
    return ToAnsi(fields.join(QLatin1Char('&')));
}

QString HttpPostForm(THttpCli& client, const QString& url, const QStringList& fields, bool defaultAgent,
                     AnswerDecoding decoding)
{
    QByteArray body = BuildFormBody(fields);
    client.URL = url;
    client.Agent = defaultAgent ? QString() : BrowserUserAgent;
    // Clears a referer that an earlier HttpGetText may have left on the same client.
    client.Reference.clear();
    QBuffer sent(&body);
    sent.open(QIODevice::ReadOnly);
    QByteArray answer;
    QBuffer received(&answer);
    received.open(QIODevice::WriteOnly);
    StreamScope scope{client};
    client.SendStream = &sent;
    client.RcvdStream = &received;
    client.Post();
    return Decode(answer, decoding);
}
