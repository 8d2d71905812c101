/*
 * Runs other programs for tests by fork and exec, with arguments and environment laid out as C
 * arrays before the fork. One path runs a child to its end: it collects stdout and stderr through
 * two pipes until both close or the time limit passes, then reaps the child. The other leaves a
 * child running with its output discarded, and its object remembers whether the process was
 * already reaped. Both use the same launch code.
 */
#include "support/ChildProgram.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Everything a child needs, prepared before the fork: between fork and exec the child only
// calls async-signal-safe functions.
class TChildLaunch {
public:
    TChildLaunch(const QString& program, const QStringList& arguments, const QString& workingFolder,
                 const QStringList& extraEnvironment)
        : folder_(workingFolder.toLocal8Bit())
    {
        argumentBytes_.push_back(program.toLocal8Bit());
        for (const QString& argument : arguments)
            argumentBytes_.push_back(argument.toLocal8Bit());
        // argv_ points into argumentBytes_, so the byte arrays must stay unchanged until exec.
        for (QByteArray& bytes : argumentBytes_)
            argv_.push_back(bytes.data());
        argv_.push_back(nullptr);

        for (const QString& entry : extraEnvironment)
            environmentBytes_.push_back(entry.toLocal8Bit());
        for (char** entry = environ; *entry; ++entry) {
            const char* equals = std::strchr(*entry, '=');
            // The name keeps its '=', so that only a whole name matches: for HOME=/root it is
            // "HOME=", which the extra HOME=/tmp starts with and HOMEDIR=/x does not.
            const QByteArray name(*entry, equals ? equals - *entry + 1 : qsizetype(std::strlen(*entry)));
            bool replaced = false;
            for (const QByteArray& extra : environmentBytes_)
                replaced = replaced || extra.startsWith(name);
            if (!replaced)
                envp_.push_back(*entry);
        }
        for (QByteArray& bytes : environmentBytes_)
            envp_.push_back(bytes.data());
        envp_.push_back(nullptr);
    }

    // Starts the child with its stdout and stderr on the given descriptors (-1: /dev/null).
    pid_t Start(int outFd, int errFd)
    {
        const pid_t child = fork();
        if (child != 0)
            return child;
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        // The pipe ends are close-on-exec, but dup2 leaves that flag off its copies, so of the
        // pipes only stdout and stderr stay open in the new program.
        dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
        dup2(errFd >= 0 ? errFd : devNull, STDERR_FILENO);
        if (!folder_.isEmpty() && chdir(folder_.constData()) != 0)
            _exit(127);
        execvpe(argv_[0], argv_.data(), envp_.data());
        // Reached only when exec fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, and 127 becomes the exit code that the parent sees.
        _exit(127);
    }

private:
    QByteArray folder_;
    std::vector<QByteArray> argumentBytes_;
    std::vector<char*> argv_;
    std::vector<QByteArray> environmentBytes_;
    std::vector<char*> envp_;
};

void Reap(pid_t child, int& status)
{
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
}

} // namespace

TChildProgramRun RunChildProgram(const QString& program, const QStringList& arguments, const QString& workingFolder,
                                 int timeoutMs, const QStringList& extraEnvironment)
{
    TChildProgramRun run;
    TChildLaunch launch(program, arguments, workingFolder, extraEnvironment);
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    const pid_t child = launch.Start(outPipe[1], errPipe[1]);
    // The parent must give up its write ends, or read would never report the end of the output and
    // the loop would last until the time limit.
    close(outPipe[1]);
    close(errPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }

    QElapsedTimer clock;
    clock.start();
    bool killed = false;
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray* into[2] = {&run.output, &run.errors};
    // A pipe ends when its last writer closes it, so a process that the child started and that
    // inherited the pipe can keep this loop going after the child has exited.
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        const int ready = poll(ends, 2, int(left));
        if (ready <= 0)
            continue; // interrupted, or the time limit, which is checked above
        for (int i = 0; i < 2; ++i) {
            // A closed pipe raises POLLHUP although only POLLIN was asked for, so any event leads
            // to the read, which then returns 0.
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                close(ends[i].fd);
                ends[i].fd = -1; // poll skips it from now on
                continue;
            }
            into[i]->append(buffer, got);
        }
    }
    for (pollfd& end : ends)
        if (end.fd >= 0)
            close(end.fd);

    int status = 0;
    Reap(child, status);
    // A child ended by a signal leaves finished false and exitCode -1, yet the output read so far
    // stays in the result.
    if (!killed && WIFEXITED(status)) {
        run.finished = true;
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

TRunningChildProgram::TRunningChildProgram(const QString& program, const QStringList& arguments,
                                           const QStringList& extraEnvironment)
{
    TChildLaunch launch(program, arguments, QString(), extraEnvironment);
    pid_ = launch.Start(-1, -1);
}

TRunningChildProgram::~TRunningChildProgram()
{
    Kill();
}

void TRunningChildProgram::Kill()
{
    // Once the child is reaped, the system may give its number to another process, so ended_
    // prevents a second kill. A failed fork leaves pid_ at -1, and kill with -1 would signal every
    // process it may reach.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        int status = 0;
        Reap(pid_, status);
        ended_ = true;
    }
}

bool TRunningChildProgram::HasEnded()
{
    if (pid_ <= 0 || ended_)
        return true;
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) { }
    // waitpid gives 0 while the child runs. An error counts as ended too, with exitCode_ left at
    // -1.
    ended_ = got == pid_ || got < 0;
    if (got == pid_ && WIFEXITED(status))
        exitCode_ = WEXITSTATUS(status);
    return ended_;
}
