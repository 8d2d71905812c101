#include "support/ChildProgram.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TChildProgramRun RunChildProgram(const QString& program, const QStringList& arguments,
                                 const QString& workingFolder, int timeoutMs)
{
    TChildProgramRun run;
    // Everything the child needs is prepared before the fork: it only calls async-signal-safe
    // functions before exec.
    std::vector<QByteArray> argumentBytes{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const QByteArray folder = workingFolder.toLocal8Bit();

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return run;
    }
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            dup2(devNull, STDIN_FILENO);
        if (!folder.isEmpty() && chdir(folder.constData()) != 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);

    QElapsedTimer clock;
    clock.start();
    bool killed = false;
    for (;;) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            kill(child, SIGKILL);
            killed = true;
            break;
        }
        const int ready = poll(&readable, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the time limit is checked above
        char buffer[4096];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // every writer has closed its end
        run.output.append(buffer, got);
    }
    close(pipeFds[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!killed && WIFEXITED(status)) {
        run.finished = true;
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}
