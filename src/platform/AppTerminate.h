#pragma once
// Ending the program: every "terminate the application" goes through TerminateApplication, which
// tells the event loop to end (the windows are then destroyed as the program returns from main).
// Tests replace the action to observe it.
#include <functional>

void TerminateApplication();
// True once TerminateApplication has been called; long loops of the window thread stop early.
bool ApplicationTerminated();

// Replaces what TerminateApplication does (an empty action restores the default) and returns the
// previous one. ApplicationTerminated is set in either case; ResetApplicationTerminated clears it.
std::function<void()> SetTerminateAction(std::function<void()> action);
void ResetApplicationTerminated();
