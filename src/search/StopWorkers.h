#pragma once
// Program end for the worker threads. Every worker's network exchange goes through THttpCli, so
// aborting every transfer makes each worker fail at once; its report finds the windows gone, and
// it ends. Only when none runs any more may the program take apart what workers use (the
// settings, the window registry, the compiled patterns).
#include <chrono>

// Aborts every transfer under way, fails every later one, and waits until no worker thread runs
// or limit passes. True when none runs any more.
bool StopAllWorkers(std::chrono::milliseconds limit);
