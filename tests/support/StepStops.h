#pragma once
// Processes stopped at a named step of their work and killed there (see platform/TestSteps.h):
// the kill strikes a known state on every run, however fast or slow the machine.
#include <QString>
#include <QStringList>

#include <functional>

struct TStepRun {
    bool killedAtStop = false; // reached the stop step, waited there and was killed
    bool exited = false;       // ended by itself, without reaching the stop step
    int exitCode = -1;         // when it exited: 0 when the work returned, 1 when it threw
    QStringList steps;         // the steps it reported, in order (the stop step last)
};

// Runs work in a forked child that reports its steps; when the child reaches stopAt ("NAME" or
// "NAME#N"), kills it there with SIGKILL. With an empty stopAt the child runs to its end, which
// lists every step of the work.
TStepRun RunToStep(const std::function<void()>& work, const QString& stopAt);

// A stop for each entry of steps (as a run to the end lists them): "NAME#N" for the N-th
// occurrence of NAME, so that the stops together cover every state the work passes through.
QStringList EveryStop(const QStringList& steps);
