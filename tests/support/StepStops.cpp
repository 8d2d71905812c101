/*
 * Runs work in a forked child and follows it through a pipe that carries one line per step. The
 * parent counts the steps that match the wanted name and sends SIGKILL at the wanted occurrence; a
 * child that stays silent too long is killed too. The child is reaped before its status is read.
 * EveryStop turns the steps of a full run into the stops for later runs.
 */
#include "support/StepStops.h"

#include "platform/TestSteps.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

static_assert(QF_TEST_HOOKS, "the tests need a test build, with the step hooks compiled in");

namespace {

// A child that reports nothing for this long is stuck: it is killed and the run fails.
constexpr int kSilenceLimitMs = 120'000;

struct StopAt {
    QString name;
    int count = 0; // 0: no stop
};

StopAt ParseStop(const QString& stopAt)
{
    if (stopAt.isEmpty())
        return {};
    // "A#2" gives "A" and 2, and a plain "A" means its first occurrence. Text after # that is no
    // number gives 0, which stops nowhere.
    const qsizetype hash = stopAt.lastIndexOf(QLatin1Char('#'));
    if (hash < 0)
        return {stopAt, 1};
    return {stopAt.left(hash), stopAt.mid(hash + 1).toInt()};
}

void Reap(pid_t child, int& status)
{
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace

TStepRun RunToStep(const std::function<void()>& work, const QString& stopAt)
{
    TStepRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return run;
    const QByteArray stopBytes = stopAt.toUtf8();
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (child == 0) {
        close(fds[0]);
        ReportSteps(fds[1], stopBytes.constData());
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 1;
        }
        // _exit skips the exit handlers and static destructors copied from the parent, which must
        // not run a second time here.
        _exit(code);
    }
    // While the parent held this end open, read would never report that the child had ended.
    close(fds[1]);

    const StopAt stop = ParseStop(stopAt);
    int seen = 0;
    QByteArray pending;
    QElapsedTimer silence;
    silence.start();
    bool killed = false;
    while (!killed) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (silence.elapsed() > kSilenceLimitMs) {
                kill(child, SIGKILL);
                break;
            }
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child ended
        silence.restart();
        pending.append(buffer, n);
        qsizetype end;
        // One read may bring several lines or part of one; the part waits in pending for the next
        // read.
        while (!killed && (end = pending.indexOf('\n')) >= 0) {
            const QString step = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            run.steps.append(step);
            if (stop.count > 0 && step == stop.name && ++seen == stop.count) {
                // The child waits at this step: the kill strikes exactly there.
                kill(child, SIGKILL);
                killed = true;
            }
        }
    }
    close(fds[0]);
    int status = 0;
    Reap(child, status);
    // killed stays false after the kill for silence, so that case is not reported as killedAtStop.
    run.killedAtStop = killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

QStringList EveryStop(const QStringList& steps)
{
    QStringList stops;
    // Steps A, B, A become A#1, B#1, A#2: each entry is numbered by its count up to and including
    // itself.
    for (qsizetype i = 0; i < steps.size(); ++i)
        stops.append(QStringLiteral("%1#%2").arg(steps[i]).arg(steps.mid(0, i + 1).count(steps[i])));
    return stops;
}
