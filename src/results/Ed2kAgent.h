#pragma once
// The desktop's ed2k download manager. Links go to the client that the desktop has registered for
// ed2k links (the x-scheme-handler/ed2k handler of the user's mimeapps.list and the installed
// .desktop files, as aMule and other ed2k clients register themselves), through GIO; where none is
// registered, to aMule's link tool "ed2k" (Debian amule-utils), which queues links for aMule in
// its configuration folder (~/.aMule).
//
// Creation fails only when neither is there (or the tool is there but aMule has no configuration
// folder yet). AddTask queues one link on the agent; only ed2k and magnet links are taken, since a
// link is handed on as an argument and must never read as an option. CommitTasks hands every
// queued link over, without a shell: to the registered client in one launch, or to the tool in one
// run; it fails when the client cannot be started or the tool refuses a link.
#include "results/ThunderAgent.h"

#include <QString>

#include <memory>

// Why the links did not reach a download manager, for a message that tells the user what to do.
enum class TEd2kFailure {
    NoClient,        // no registered ed2k client, and "ed2k" is not on the PATH either
    NoConfiguration, // only the tool is there, and ~/.aMule does not exist: aMule never ran
    LinkRefused,     // a link was not taken, by the agent or by the tool
    ToolFailed,      // the tool did not start or did not finish
    ClientFailed,    // the registered client could not be started
};

// The errors of this agent: an EThunderError like every hand-off failure, with its kind, a detail
// (the configuration folder, the refused link, or what the tool or GIO said) and the client that
// was tried (the registered client's name, or "aMule (ed2k)"; empty when there was none).
class EEd2kAgentError : public EThunderError {
public:
    EEd2kAgentError(TEd2kFailure failure, const std::string& what, QString detail = QString(),
                    QString client = QString())
        : EThunderError(what), failure_(failure), detail_(std::move(detail)), client_(std::move(client))
    {
    }
    TEd2kFailure Failure() const { return failure_; }
    const QString& Detail() const { return detail_; }
    const QString& Client() const { return client_; }

private:
    TEd2kFailure failure_;
    QString detail_;
    QString client_;
};

// The name the errors give aMule's link tool as the client tried.
QString Ed2kToolClientName();

// Raises EEd2kAgentError when neither a registered client nor the tool (with aMule's
// configuration folder) is there.
std::unique_ptr<TThunderAgent> CreateEd2kAgent();
