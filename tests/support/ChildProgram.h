#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a program to its end and collects what it wrote to stdout and stderr. Tests use this in
// place of QProcess where threads of the program under test run at the same time: QProcess
// starts children with a vfork-style clone, and ThreadSanitizer's bookkeeping for the child
// then lands in the parent's memory and stops it from checking the parent. A plain fork does not
// have that problem.
struct TChildProgramRun {
    bool finished = false; // false: could not be started or was killed at the time limit
    int exitCode = -1;
    QByteArray output; // stdout and stderr, interleaved
};

TChildProgramRun RunChildProgram(const QString& program, const QStringList& arguments,
                                 const QString& workingFolder = QString(), int timeoutMs = 60000);
