#pragma once
// The two exchange forms of the client: the text GET and the form POST.
#include <QString>
#include <QStringList>

class THttpCli;

// The user agent of every request except the statistics ping.
extern const QString BrowserUserAgent;

enum class AnswerDecoding { Utf8, Ansi };

// GET with BrowserUserAgent and the Referer when not empty; the whole answer decoded.
QString HttpGetText(THttpCli& client, const QString& url, const QString& referer, AnswerDecoding decoding);

// The body "name=value&name=value" in code-page bytes; values go in exactly as given.
QByteArray BuildFormBody(const QStringList& fields);
// POST of the form body with BrowserUserAgent, or the client's default agent when asked; the
// whole answer decoded.
QString HttpPostForm(THttpCli& client, const QString& url, const QStringList& fields, bool defaultAgent,
                     AnswerDecoding decoding);
