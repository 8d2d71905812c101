#include "results/Ed2kAgent.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

constexpr int kToolTimeoutMs = 30000;
// What the tool printed is kept for the user's message up to this length.
constexpr int kDetailLength = 300;

class TEd2kAgent : public TThunderAgent {
public:
    explicit TEd2kAgent(QString tool) : tool_(std::move(tool)) { }

    void AddTask(const QString& link, const QString&, const QString&, const QString&, const QString&, qint8, qint32,
                 qint8) override
    {
        if (!IsHandOverLink(link))
            throw EEd2kAgentError(TEd2kFailure::LinkRefused,
                                  "AddTask: not an ed2k link: " + link.left(200).toStdString(), link.left(200));
        queue_ << link;
    }

    void CommitTasks() override
    {
        if (queue_.isEmpty())
            return;
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(tool_, queue_);
        if (!tool.waitForStarted(kToolTimeoutMs))
            throw EEd2kAgentError(TEd2kFailure::ToolFailed, "CommitTasks: cannot start " + tool_.toStdString(),
                                  tool.errorString());
        if (!tool.waitForFinished(kToolTimeoutMs)) {
            tool.kill();
            tool.waitForFinished();
            throw EEd2kAgentError(TEd2kFailure::ToolFailed, "CommitTasks: the link tool did not finish");
        }
        const QString output = QString::fromLocal8Bit(tool.readAll()).trimmed();
        if (tool.exitStatus() != QProcess::NormalExit)
            throw EEd2kAgentError(TEd2kFailure::ToolFailed,
                                  "CommitTasks: the link tool crashed: " + output.toStdString(),
                                  output.simplified().left(kDetailLength));
        if (tool.exitCode() != 0)
            throw EEd2kAgentError(TEd2kFailure::LinkRefused,
                                  "CommitTasks: the link tool refused the links: " + output.toStdString(),
                                  output.simplified().left(kDetailLength));
        queue_.clear();
    }

private:
    QString tool_;
    QStringList queue_;
};

} // namespace

std::unique_ptr<TThunderAgent> CreateEd2kAgent()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ed2k"));
    if (tool.isEmpty())
        throw EEd2kAgentError(TEd2kFailure::ToolMissing, "The ed2k link tool (aMule) is not installed");
    const QString folder = QDir::homePath() + QStringLiteral("/.aMule");
    if (!QDir(folder).exists())
        throw EEd2kAgentError(TEd2kFailure::NoConfiguration, "aMule has no configuration folder yet", folder);
    return std::make_unique<TEd2kAgent>(tool);
}
