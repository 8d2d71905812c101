#pragma once
// The download manager's automation object ("ThunderAgent.Agent.1", kEd2kAgentProgId) as the
// hand-off uses it: created for one hand-off and released at its end, AddTask once per link,
// CommitTasks once.
// Every failure raises EOleError (the ordinary error that the hand-off turns into its box).
#include "platform/Automation.h"

#include <QString>
#include <memory>

class TThunderAgent {
public:
    // Creates the object; raises when the download manager is missing.
    TThunderAgent();

    // AddTask(link, "", "", "", "", -1 as VT_I1, 0 as VT_I4, -1 as VT_I1); the link goes by
    // reference or by value as the caller's path passes it.
    enum class LinkPassing { ByValue, ByReference };
    void AddTask(QString link, LinkPassing passing);
    void CommitTasks();

private:
    std::unique_ptr<TAutomationObject> object_;
};
