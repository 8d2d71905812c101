#pragma once
// The desktop's ed2k download manager: aMule's link tool "ed2k" (Debian amule-utils), which queues
// links for aMule in its configuration folder (~/.aMule).
//
// Creation fails when the tool is not installed or aMule has no configuration folder yet.
// AddTask queues one link on the agent; only ed2k and magnet links are taken, since a link is
// handed to the tool as an argument and must never read as one of its options. CommitTasks hands
// every queued link to the tool in one run, without a shell, and fails when the tool refuses one.
#include "results/ThunderAgent.h"

#include <QString>

#include <memory>

// Why the links did not reach aMule, for a message that tells the user what to do.
enum class TEd2kFailure {
    ToolMissing,     // "ed2k" is not on the PATH (aMule's utilities are not installed)
    NoConfiguration, // ~/.aMule does not exist: aMule has never been started
    LinkRefused,     // a link was not taken, by the agent or by the tool
    ToolFailed,      // the tool did not start or did not finish
};

// The errors of this agent: an EThunderError like every hand-off failure, with its kind and a
// detail (the configuration folder, the refused link, or what the tool printed).
class EEd2kAgentError : public EThunderError {
public:
    EEd2kAgentError(TEd2kFailure failure, const std::string& what, QString detail = QString())
        : EThunderError(what), failure_(failure), detail_(std::move(detail))
    {
    }
    TEd2kFailure Failure() const { return failure_; }
    const QString& Detail() const { return detail_; }

private:
    TEd2kFailure failure_;
    QString detail_;
};

// Raises EEd2kAgentError when the tool or the configuration folder is missing.
std::unique_ptr<TThunderAgent> CreateEd2kAgent();
