#include "search/StopWorkers.h"

#include "platform/TThread.h"
#include "search/HttpCli.h"

bool StopAllWorkers(std::chrono::milliseconds limit)
{
    THttpCli::AbortAll();
    return TThread::WaitForAll(limit);
}
