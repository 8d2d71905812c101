#pragma once
// The two search threads. Both are created suspended, given KeyWords (code-page text) and
// MainHandle, then started; they report only by synchronous UM_THREADOVER sends to MainHandle and
// free themselves. (They have no log or finish callbacks: nothing would set them, and the passes
// would never call them.)
#include "platform/TThread.h"
#include "platform/WindowMessages.h"

#include <QByteArray>

#include <memory>

class THttpStop;

// What a pass reports in wParam of UM_THREADOVER.
enum class TSearchPassCode : WPARAM {
    // lParam points to a TThreadMessageData whose ResultObjects is the batch; the window frees
    // both, never the records, which SearchResultList owns.
    Batch = 0,
    // A next-pages pass has fetched all its pages.
    PagesDone = 1,
    // Results are on their way: lParam is the progress bar's maximum.
    ProgressStart = 2,
    // The pass failed; the reason is in the error log.
    Failed = 3,
    // The search API's answer holds no record.
    NothingFound = 4,
};

// What both passes are given by their creator: KeyWords and MainHandle, the window they report to.
class TSearchPassThread : public TThread {
public:
    const QByteArray& KeyWords() const { return FKeyWords; }
    void SetKeyWords(const QByteArray& value) { FKeyWords = value; }
    HWND MainHandle() const { return FMainHandle; }
    void SetMainHandle(HWND value) { FMainHandle = value; }
    // The stop of this pass: when the window stops it, the pass's transfers fail at once and it
    // ends as a failed pass (without a line in the error log).
    void SetStop(std::shared_ptr<const THttpStop> value) { FStop = std::move(value); }

protected:
    bool Stopped() const;
    // A failed pass leaves its reason in the error log, unless it was stopped, then reports it.
    void ReportFailure(const QString& reason) const;

    QByteArray FKeyWords;
    HWND FMainHandle = 0;
    std::shared_ptr<const THttpStop> FStop;
};

// The first pass of a search: statistics ping, then the search API.
//
// How the window tells that a first pass has ended: the pass sends exactly one of Batch (its one
// batch), Failed or NothingFound and nothing after it, and it never sends PagesDone. The window
// runs one search thread at a time and knows which kind it started, so that message is the
// pass's last. After it the thread touches no shared state any more: it only frees its own client
// and itself. (A next-pages pass, likewise, touches nothing but NextPageBusy after its PagesDone
// or Failed.)
class TLMBExtractPageThread : public TSearchPassThread {
public:
    void ExecuteNewSearchMethod_20120406();

protected:
    void Execute() override;
};

// A next-pages pass over the resource site (up to ten result pages). It works on the shared paging
// state (SearchTotalCount, SearchMaxPage, SearchCurPage, SearchPassCount, NextPageBusy).
class TLMBSearchThread : public TSearchPassThread {
protected:
    void Execute() override;
};
