#pragma once
// A recording stand-in for the download manager's automation object, registered under its class
// name for the length of a test: what was added, in order, and how many commits.
#include "platform/Automation.h"
#include "platform/Ed2kAgent.h"

#include <QString>
#include <QStringList>

#include <memory>

struct HandOverLog {
    QStringList added;
    int commits = 0;
    int created = 0;
    int released = 0;
};

class RecordedHandOver {
public:
    RecordedHandOver()
    {
        previous_ = AutomationClassFactory(QString::fromLatin1(kEd2kAgentProgId));
        RegisterAutomationClass(QString::fromLatin1(kEd2kAgentProgId), [this]() -> std::unique_ptr<TAutomationObject> {
            return std::make_unique<Agent>(&log);
        });
    }
    ~RecordedHandOver() { RegisterAutomationClass(QString::fromLatin1(kEd2kAgentProgId), previous_); }
    RecordedHandOver(const RecordedHandOver&) = delete;
    RecordedHandOver& operator=(const RecordedHandOver&) = delete;

    HandOverLog log;

private:
    class Agent : public TAutomationObject {
    public:
        explicit Agent(HandOverLog* log) : log_(log) { ++log_->created; }
        ~Agent() override { ++log_->released; }
        TVariant Invoke(const QString& method, const std::vector<TVariant>& args) override
        {
            if (method == QLatin1String("AddTask"))
                log_->added << args.at(0).Text();
            else if (method == QLatin1String("CommitTasks"))
                ++log_->commits;
            return {};
        }

    private:
        HandOverLog* log_;
    };
    TAutomationFactory previous_;
};
