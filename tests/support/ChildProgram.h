#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Other programs started from tests. Tests use these in place of QProcess::start, because
// QProcess starts children with a vfork-style clone: ThreadSanitizer's bookkeeping for the child
// then lands in the parent's memory and spoils its view of the parent (threads started later die,
// locks taken later go unseen and show as races). A plain fork does not have that problem.

struct TChildProgramRun {
    bool finished = false; // false: could not be started or was killed at the time limit
    int exitCode = -1;
    QByteArray output; // stdout
    QByteArray errors; // stderr
};

// Runs a program to its end. extraEnvironment holds "NAME=value" entries that are added to, or
// replace, this program's environment.
TChildProgramRun RunChildProgram(const QString& program, const QStringList& arguments,
                                 const QString& workingFolder = QString(), int timeoutMs = 60000,
                                 const QStringList& extraEnvironment = {});

// A program left running while the test goes on. It is killed and reaped at the latest when
// this object goes.
class TRunningChildProgram {
public:
    TRunningChildProgram(const QString& program, const QStringList& arguments,
                         const QStringList& extraEnvironment = {});
    ~TRunningChildProgram();
    TRunningChildProgram(const TRunningChildProgram&) = delete;
    TRunningChildProgram& operator=(const TRunningChildProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    // Whether it has ended (then it is reaped).
    bool HasEnded();
    // Its exit code once it has ended by itself; -1 while it runs or when a signal ended it.
    int ExitCode() const { return exitCode_; }
    // Kills it and waits until it has gone.
    void Kill();

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};
