// One hand-off of links: when the agent is made, what is committed, and what a failure leaves,
// against a recording class registered under the download manager's class name.
#include "results/LinkHandOff.h"

#include "platform/Automation.h"
#include "platform/Ed2kAgent.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Kept outside the agent, because the counts are read after the agent has been destroyed.
struct TAgentLog {
    int created = 0;
    int released = 0;
    QStringList added;
    int commits = 0;
    QString refused; // AddTask raises for this link
};

// Takes the place of the download manager and notes each call in the log. It counts its own making
// and destruction, so equal numbers show that no agent was left behind.
class TRecordingAgent : public TAutomationObject {
public:
    explicit TRecordingAgent(TAgentLog* log) : log_(log) { ++log_->created; }
    ~TRecordingAgent() override { ++log_->released; }
    TVariant Invoke(const QString& method, const std::vector<TVariant>& args) override
    {
        if (method == QLatin1String("CommitTasks")) {
            ++log_->commits;
            return {};
        }
        // Anything other than CommitTasks is taken as adding a link, with the link as the first
        // argument.
        const QString link = args.at(0).Text();
        // The check comes before the link is noted, so a refused link does not appear in added.
        if (link == log_->refused)
            throw EEd2kAgentError(TEd2kFailure::LinkRefused, "refused");
        log_->added << link;
        return {};
    }

private:
    TAgentLog* log_;
};

class LinkHandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registered classes outlive a single test, so the factory found here is kept and put
        // back in TearDown.
        previous_ = AutomationClassFactory(QString::fromLatin1(kEd2kAgentProgId));
        // The factory holds a pointer to this fixture, so it must be replaced before the fixture
        // goes away, which TearDown does.
        RegisterAutomationClass(QString::fromLatin1(kEd2kAgentProgId),
                                [this] { return std::make_unique<TRecordingAgent>(&log); });
    }
    void TearDown() override { RegisterAutomationClass(QString::fromLatin1(kEd2kAgentProgId), previous_); }

    TAgentLog log;

private:
    TAutomationFactory previous_;
};

} // namespace

TEST_F(LinkHandOffTest, WhatIsCommittedAndWhatAFailureLeaves)
{
    struct Case {
        const char* name;
        QStringList links;
        QString refused;
        THandOffOnFailure onFailure;
        bool held;
        // Differs from commits after a refusal: when the links before it are still committed, the
        // agent sees one CommitTasks call, yet the outcome reports 0.
        int committed; // as the outcome reports it
        int commits;   // CommitTasks calls the agent saw
        bool failed;
        int created;
    };
    const QStringList three{QStringLiteral("ed2k://a"), QStringLiteral("ed2k://b"), QStringLiteral("ed2k://c")};
    // The refused link is the second of three, so one link has already been added when the agent
    // raises. That is what sets the two ways of handling a failure apart.
    const Case cases[] = {
        {"all go over together", three, {}, THandOffOnFailure::CommitNothing, false, 3, 1, false, 1},
        {"no links make no agent", {}, {}, THandOffOnFailure::CommitNothing, false, 0, 0, false, 0},
        {"a held batch commits nothing", three, {}, THandOffOnFailure::CommitNothing, true, 0, 0, false, 1},
        {"a refusal commits nothing", three, QStringLiteral("ed2k://b"), THandOffOnFailure::CommitNothing, false, 0, 0,
         true, 1},
        {"a refusal commits what went before", three, QStringLiteral("ed2k://b"), THandOffOnFailure::CommitWhatWasAdded,
         false, 0, 1, true, 1},
        {"a held batch commits nothing after a refusal", three, QStringLiteral("ed2k://b"),
         THandOffOnFailure::CommitWhatWasAdded, true, 0, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all the cases, so the counts start again for each. The log is
        // assigned to and not replaced, which keeps the address held by the factory valid.
        log = TAgentLog();
        log.refused = c.refused;
        // The flag is passed by address, so it needs a variable that lives through the call.
        const bool held = c.held;
        const THandOffOutcome outcome = HandLinksOver(
            TThunderAgent::LinkPassing::ByValue,
            [&c](TLinkHandOff& handOff) {
                // Without links Add is never called, and the case expects no agent: one is made
                // only when there is a link to hand over.
                for (const QString& link : c.links)
                    handOff.Add(link);
            },
            c.onFailure, &held);
        EXPECT_EQ(outcome.committed, c.committed);
        // The failure comes back as an exception pointer inside the outcome, so a refusal does not
        // throw out of HandLinksOver.
        EXPECT_EQ(static_cast<bool>(outcome.failure), c.failed);
        EXPECT_EQ(log.commits, c.commits);
        EXPECT_EQ(log.created, c.created);
        EXPECT_EQ(log.released, log.created) << "the agent is released in every case";
    }
}

TEST_F(LinkHandOffTest, AMissingManagerIsTheFailure)
{
    // An empty factory takes the recording class away, as if no manager were installed.
    RegisterAutomationClass(QString::fromLatin1(kEd2kAgentProgId), nullptr);
    const THandOffOutcome outcome = HandLinksOver(TThunderAgent::LinkPassing::ByReference, [](TLinkHandOff& handOff) {
        handOff.Add(QStringLiteral("ed2k://a"));
    });
    ASSERT_TRUE(outcome.failure);
    // The type of a stored exception shows only when it is thrown again; classes derived from
    // EOleError would pass too.
    EXPECT_THROW(std::rethrow_exception(outcome.failure), EOleError);
    EXPECT_EQ(outcome.committed, 0);
}
