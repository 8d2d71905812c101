/*
 * Aborts first, so that the wait does not sit out running transfers.
 */
#include "search/StopWorkers.h"

#include "net/HttpCli.h"
#include "platform/TThread.h"

bool StopAllWorkers(std::chrono::milliseconds limit)
{
    THttpCli::AbortAll();
    return TThread::WaitForAll(limit);
}
