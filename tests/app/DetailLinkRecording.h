#pragma once
// A recording stand-in for the download manager's agent, for the window a test gives it to
// (Factory): what was added, in order, and how many commits.
#include "results/ThunderAgent.h"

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
    TThunderAgentFactory Factory()
    {
        return [this] { return std::make_unique<Agent>(&log); };
    }

    HandOverLog log;

private:
    class Agent : public TThunderAgent {
    public:
        explicit Agent(HandOverLog* log) : log_(log) { ++log_->created; }
        ~Agent() override { ++log_->released; }
        void AddTask(const QString& link, const QString&, const QString&, const QString&, const QString&, qint8, qint32,
                     qint8) override
        {
            log_->added << link;
        }
        void CommitTasks() override { ++log_->commits; }

    private:
        HandOverLog* log_;
    };
};
