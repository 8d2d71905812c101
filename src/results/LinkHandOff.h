#pragma once
// Handing ed2k links to the download manager, the one way every part of the window does it:
// the manager's agent is created when the first link comes, the links are added in turn, what
// was added is committed together, and the agent is released.
#include "results/ThunderAgent.h"

#include <exception>
#include <functional>
#include <memory>

// The links of one hand-off, as its caller adds them. Every failure raises (EOleError and its
// kinds).
class TLinkHandOff {
public:
    explicit TLinkHandOff(TThunderAgent::LinkPassing passing) : passing_(passing) { }

    // Creates the agent unless it exists: a missing download manager raises here.
    void Open();
    void Add(const QString& link);
    int Added() const { return added_; }
    // Commits the links added, when there are any; returns how many.
    int Commit();

private:
    TThunderAgent::LinkPassing passing_;
    std::unique_ptr<TThunderAgent> agent_;
    int added_ = 0;
};

// What becomes of the links added before a failure.
enum class THandOffOnFailure { CommitNothing, CommitWhatWasAdded };

struct THandOffOutcome {
    int committed = 0;          // links the manager took
    std::exception_ptr failure; // set when the hand-off failed
};

// Runs one hand-off: addLinks adds the links, which are then committed unless *held is true (a
// batch waiting for links of its own commits nothing). The agent is released before this
// returns, also after a failure.
THandOffOutcome HandLinksOver(TThunderAgent::LinkPassing passing, const std::function<void(TLinkHandOff&)>& addLinks,
                              THandOffOnFailure onFailure = THandOffOnFailure::CommitNothing,
                              const bool* held = nullptr);
