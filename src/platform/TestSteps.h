#pragma once
// Named steps of work whose interruption matters (a file half-way to its replacement, an update
// half installed), so that a test can stop a process at one of them and kill it there, in a known
// state, however fast or slow the machine. Only test builds compile them in (QF_TEST_HOOKS);
// elsewhere ReachStep is empty and nothing of the environment below is read.
//
// A process reports each step it reaches, as its name and a line break, to
//  - the file descriptor given to ReportSteps (a forked child of a test), or else
//  - the file named by the environment variable QF_TEST_STEP_FILE (appended to; for programs
//    that a test starts).
// The stop step, ReportSteps' stopAt or else the variable QF_TEST_STOP_AT, is "NAME" or "NAME#N"
// (the N-th time NAME is reached, from 1): the process reports it and then waits until it is
// killed.
#include <BuildSettings.h>

#if QF_TEST_HOOKS
void ReachStep(const char* name);
// Replaces what the environment asked for; fd -1 reports nowhere. Call before the work starts,
// while this is the process's only thread (in a test's forked child).
void ReportSteps(int fd, const char* stopAt);
#else
inline void ReachStep(const char*)
{
}
#endif
