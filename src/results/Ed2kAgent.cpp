/*
 * Hands ed2k and magnet links to a download client through one of two agents, chosen once by
 * CreateEd2kAgent: one launches the desktop's registered handler through GIO, the other runs
 * aMule's command line tool. Both check a link before queueing it and start nothing until
 * CommitTasks. The queue is emptied only after a successful hand-over, so after an exception the
 * links are still queued and another CommitTasks on the same agent would pass them all again.
 */
#include "results/Ed2kAgent.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// GIO's headers use "signals" as a name, which Qt's keywords would turn into something else.
#undef signals
#include <gio/gio.h>

#include <vector>

namespace {

constexpr int kToolTimeoutMs = 30000;
// What the tool or GIO said is kept for the user's message up to this length.
constexpr int kDetailLength = 300;

// Runs before the link is queued, so a refused link leaves the links already queued untouched. The
// error carries at most 200 characters of the link.
void CheckLink(const QString& link, const QString& client)
{
    if (!IsHandOverLink(link))
        throw EEd2kAgentError(TEd2kFailure::LinkRefused, "AddTask: not an ed2k link: " + link.left(200).toStdString(),
                              link.left(200), client);
}

// The client registered for ed2k links: the user's choice in mimeapps.list, else the first
// installed one that declares the scheme.
class TDesktopClientAgent : public TThunderAgent {
public:
    // Takes over the caller's reference to app, which the destructor gives back; copying is
    // disabled because a copy would release the same reference twice.
    explicit TDesktopClientAgent(GAppInfo* app) : app_(app) { }
    ~TDesktopClientAgent() override { g_object_unref(app_); }
    TDesktopClientAgent(const TDesktopClientAgent&) = delete;
    TDesktopClientAgent& operator=(const TDesktopClientAgent&) = delete;

    void AddTask(const QString& link, const QString&, const QString&, const QString&, const QString&, qint8, qint32,
                 qint8) override
    {
        CheckLink(link, Name());
        queue_.push_back(link.toUtf8());
    }

    void CommitTasks() override
    {
        if (queue_.empty())
            return;
        // Prepending from the back keeps the order without walking the list each time: for A, B
        // the list becomes B, then A, B. The nodes point into the byte arrays of queue_, which
        // must stay unchanged until the launch returns; g_list_free therefore frees the nodes
        // only.
        GList* uris = nullptr;
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it)
            uris = g_list_prepend(uris, it->data());
        GError* error = nullptr;
        // A client whose command line takes one link (%u) is started once per link, in order.
        const gboolean launched = g_app_info_launch_uris(app_, uris, nullptr, &error);
        g_list_free(uris);
        if (!launched) {
            // The message is copied into a QString before g_clear_error frees it.
            const QString detail =
                error ? QString::fromUtf8(error->message).simplified().left(kDetailLength) : QString();
            g_clear_error(&error);
            throw EEd2kAgentError(TEd2kFailure::ClientFailed, "CommitTasks: cannot start " + Name().toStdString(),
                                  detail, Name());
        }
        queue_.clear();
    }

private:
    QString Name() const { return QString::fromUtf8(g_app_info_get_display_name(app_)); }

    GAppInfo* app_;
    std::vector<QByteArray> queue_;
};

class TEd2kToolAgent : public TThunderAgent {
public:
    explicit TEd2kToolAgent(QString tool) : tool_(std::move(tool)) { }

    void AddTask(const QString& link, const QString&, const QString&, const QString&, const QString&, qint8, qint32,
                 qint8) override
    {
        CheckLink(link, Ed2kToolClientName());
        queue_ << link;
    }

    void CommitTasks() override
    {
        if (queue_.isEmpty())
            return;
        const QString client = Ed2kToolClientName();
        QProcess tool;
        // Error output is merged into standard output, so the readAll below also picks up what the
        // tool prints as errors.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(tool_, queue_);
        if (!tool.waitForStarted(kToolTimeoutMs))
            throw EEd2kAgentError(TEd2kFailure::ToolFailed, "CommitTasks: cannot start " + tool_.toStdString(),
                                  tool.errorString(), client);
        // The wait for the start and the wait for the end each have their own 30 second limit.
        // After kill, the second wait lets the process end before tool is destroyed.
        if (!tool.waitForFinished(kToolTimeoutMs)) {
            tool.kill();
            tool.waitForFinished();
            throw EEd2kAgentError(TEd2kFailure::ToolFailed, "CommitTasks: the link tool did not finish", QString(),
                                  client);
        }
        const QString output = QString::fromLocal8Bit(tool.readAll()).trimmed();
        // Checked before the exit code, which means something only after a normal exit.
        if (tool.exitStatus() != QProcess::NormalExit)
            throw EEd2kAgentError(TEd2kFailure::ToolFailed,
                                  "CommitTasks: the link tool crashed: " + output.toStdString(),
                                  output.simplified().left(kDetailLength), client);
        if (tool.exitCode() != 0)
            throw EEd2kAgentError(TEd2kFailure::LinkRefused,
                                  "CommitTasks: the link tool refused the links: " + output.toStdString(),
                                  output.simplified().left(kDetailLength), client);
        queue_.clear();
    }

private:
    QString tool_;
    QStringList queue_;
};

} // namespace

QString Ed2kToolClientName()
{
    return QStringLiteral("aMule (ed2k)");
}

std::unique_ptr<TThunderAgent> CreateEd2kAgent()
{
    // The lookup returns a reference that the new agent owns. A registered client wins even when
    // the tool is installed, and the aMule folder is then not checked.
    if (GAppInfo* app = g_app_info_get_default_for_uri_scheme("ed2k"))
        return std::make_unique<TDesktopClientAgent>(app);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ed2k"));
    if (tool.isEmpty())
        throw EEd2kAgentError(TEd2kFailure::NoClient,
                              "No ed2k client is registered and aMule's ed2k link tool is not installed");
    const QString folder = QDir::homePath() + QStringLiteral("/.aMule");
    if (!QDir(folder).exists())
        throw EEd2kAgentError(TEd2kFailure::NoConfiguration, "aMule has no configuration folder yet", folder,
                              Ed2kToolClientName());
    return std::make_unique<TEd2kToolAgent>(tool);
}
