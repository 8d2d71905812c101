/*
 * Collects links in an agent created on first need and commits them together, turning a standard
 * exception on the way into a returned outcome.
 */
#include "results/LinkHandOff.h"

void TLinkHandOff::Open()
{
    if (!agent_)
        agent_ = std::make_unique<TThunderAgent>();
}

void TLinkHandOff::Add(const QString& link)
{
    Open();
    agent_->AddTask(link, passing_);
    // Counted only after AddTask returns, so a link that raised is not included.
    ++added_;
}

int TLinkHandOff::Commit()
{
    // With nothing added there may be no agent yet, so this must come before its use.
    if (added_ == 0)
        return 0;
    agent_->CommitTasks();
    return added_;
}

THandOffOutcome HandLinksOver(TThunderAgent::LinkPassing passing, const std::function<void(TLinkHandOff&)>& addLinks,
                              THandOffOnFailure onFailure, const bool* held)
{
    THandOffOutcome outcome;
    // Reads *held at the moment of committing, so addLinks can still change it.
    const auto mayCommit = [held] { return !held || !*held; };
    try {
        TLinkHandOff handOff(passing);
        try {
            addLinks(handOff);
        } catch (const std::exception&) {
            // A failing commit here is the failure reported.
            if (onFailure == THandOffOnFailure::CommitWhatWasAdded && mayCommit())
                handOff.Commit();
            throw;
        }
        if (mayCommit())
            outcome.committed = handOff.Commit();
    } catch (const std::exception&) {
        outcome.committed = 0;
        outcome.failure = std::current_exception();
    }
    return outcome;
}
