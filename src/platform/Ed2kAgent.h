#pragma once
// The desktop's ed2k download manager as an automation class: aMule's link tool "ed2k" (Debian
// amule-utils), which queues links for aMule in its configuration folder (~/.aMule).
//
// Creation fails when the tool is not installed or aMule has no configuration folder yet.
// AddTask(link, four texts, I1, I4, I1) queues one link on the object; only ed2k and magnet links
// are taken, since a link is handed to the tool as an argument and must never read as one of its
// options. CommitTasks hands every queued link to the tool in one run, without a shell, and fails
// when the tool refuses one.
#include "platform/Automation.h"

#include <memory>

inline constexpr const char* kEd2kAgentProgId = "ThunderAgent.Agent.1";

// Raises EOleError when the tool or the configuration folder is missing.
std::unique_ptr<TAutomationObject> CreateEd2kAgent();
