// The search threads the window starts: created suspended, given their inputs, started and left
// to free themselves. The window keeps no reference to them.
#include "app/MainFormUnit.h"

#include "search/RSearchThread.h"

TSearchThreadStarter DefaultSearchThreadStarter()
{
    TSearchThreadStarter starter;
    starter.FirstPass = [](const QByteArray& keyWords, HWND mainHandle) {
        auto* thread = new TLMBExtractPageThread;
        thread->SetKeyWords(keyWords);
        thread->SetOnLog(nullptr);
        thread->SetOnFinish(nullptr);
        thread->SetMainHandle(mainHandle);
        thread->Start();
    };
    starter.NextPages = [](const QByteArray& keyWords, HWND mainHandle) {
        auto* thread = new TLMBSearchThread;
        thread->SetKeyWords(keyWords);
        thread->SetOnLog(nullptr);
        thread->SetOnFinish(nullptr);
        thread->SetMainHandle(mainHandle);
        thread->Start();
    };
    return starter;
}
