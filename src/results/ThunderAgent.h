#pragma once
// The download manager's agent, as the hand-off uses it: created for one hand-off and released at
// its end, AddTask once per link, CommitTasks once. Ed2kAgent.h has the one on this system; tests
// put a recording one in its place.
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// Raised by creation, AddTask and CommitTasks: the ordinary error that the hand-off turns into
// its box.
class EThunderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TThunderAgent {
public:
    virtual ~TThunderAgent() = default;
    // Queues one download of link. The window passes four empty texts, -1, 0 and -1 after it,
    // which the manager on this system does not read.
    virtual void AddTask(const QString& link, const QString& text2, const QString& text3, const QString& text4,
                         const QString& text5, qint8 number6, qint32 number7, qint8 number8) = 0;
    // Starts every download queued on this agent since its creation.
    virtual void CommitTasks() = 0;
};

// Whether a download manager can take the link: an ed2k or magnet link on one line. The window
// hands over no other (a line break or another control character from a server, say; its tile
// says so instead), and an agent refuses any other, as it passes links on as arguments.
inline bool IsHandOverLink(const QString& link)
{
    if (!link.startsWith(QLatin1String("ed2k://"), Qt::CaseInsensitive)
        && !link.startsWith(QLatin1String("magnet:?"), Qt::CaseInsensitive))
        return false;
    for (const QChar c : link)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Creates an agent; raises EThunderError when the download manager is missing.
using TThunderAgentFactory = std::function<std::unique_ptr<TThunderAgent>()>;
