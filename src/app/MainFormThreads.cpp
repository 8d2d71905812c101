// The search threads the window starts: created suspended, given their inputs, started and left
// to free themselves. The window keeps no reference to them.
#include "app/MainFormUnit.h"

#include "net/HttpCli.h"
#include "search/RSearchThread.h"

namespace {

// Both passes take the same inputs.
template <class SearchThread>
void StartSearchThread(const QByteArray& keyWords, HWND mainHandle, const std::shared_ptr<const THttpStop>& stop)
{
    auto* thread = new SearchThread;
    thread->SetKeyWords(keyWords);
    thread->SetMainHandle(mainHandle);
    thread->SetStop(stop);
    thread->Start();
}

} // namespace

TSearchThreadStarter DefaultSearchThreadStarter()
{
    return {StartSearchThread<TLMBExtractPageThread>, StartSearchThread<TLMBSearchThread>};
}
