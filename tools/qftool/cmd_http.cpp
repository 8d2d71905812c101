// One exchange of the client's two forms, for support and scripting.
#include "QfCommand.h"

#include "net/HttpCli.h"
#include "net/HttpExchange.h"

namespace {

bool TakeTimeout(const QfInvocation& call, THttpCli& client)
{
    const QString timeout = call.Value(QStringLiteral("timeout"));
    if (call.IsSet(QStringLiteral("timeout"))) {
        bool ok = false;
        client.InactivityTimeoutSec = timeout.toInt(&ok);
        return ok && client.InactivityTimeoutSec > 0;
    }
    return true;
}

int Get(const QfInvocation& call)
{
    const QStringList& args = call.args;
    THttpCli client;
    const QString referer = call.Value(QStringLiteral("referer"));
    const bool ansi = call.IsSet(QStringLiteral("ansi"));
    if (!TakeTimeout(call, client) || args.size() != 1)
        return Fail(QStringLiteral("usage: qftool get URL [--referer URL] [--ansi] [--timeout SECONDS]"));
    try {
        PrintLine(HttpGetText(client, args.first(), referer, ansi ? AnswerDecoding::Ansi : AnswerDecoding::Utf8));
    } catch (const EHttpError& e) {
        return Fail(QStringLiteral("%1 (%2)").arg(e.Reason).arg(e.Number));
    }
    return 0;
}

int Post(const QfInvocation& call)
{
    QStringList args = call.args;
    THttpCli client;
    const bool ansi = call.IsSet(QStringLiteral("ansi"));
    const bool defaultAgent = call.IsSet(QStringLiteral("default-agent"));
    if (!TakeTimeout(call, client) || args.isEmpty())
        return Fail(
            QStringLiteral("usage: qftool post URL NAME=VALUE... [--default-agent] [--ansi] [--timeout SECONDS]"));
    const QString url = args.takeFirst();
    try {
        PrintLine(HttpPostForm(client, url, args, defaultAgent, ansi ? AnswerDecoding::Ansi : AnswerDecoding::Utf8));
    } catch (const EHttpError& e) {
        return Fail(QStringLiteral("%1 (%2)").arg(e.Reason).arg(e.Number));
    }
    return 0;
}

const QfCommandRegistrar r1("get", "get URL [--referer URL] [--ansi] [--timeout S]   text GET, prints the answer", Get,
                            {"--referer=", "--ansi", "--timeout="});
const QfCommandRegistrar r2("post", "post URL NAME=VALUE... [--default-agent] [--ansi] [--timeout S]   form POST", Post,
                            {"--default-agent", "--ansi", "--timeout="});

} // namespace
