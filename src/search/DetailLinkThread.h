#pragma once
// The worker that fetches the ed2k links of results read from the resource site, whose records
// arrive without one. It fetches each result's detail page in turn (one client, the usual
// inactivity limit), takes the page's first ed2k link, and reports every result to MainHandle by
// a synchronous UM_GETSINGLEDETAIL send, with a TDetailLinkCode in wParam. lParam points to a
// TThreadMessageData whose ResultObject carries SearchUrl (exactly as given, the window's key to
// the tile) and eMuleAddr (the link, empty on failure), and whose ResultData is the text of a
// TFetchResult.
//
// Ownership: the record and its ResultObject belong to the thread. They live on its stack for
// the length of the send, which returns only after the window has handled the message (or at
// once when the window is gone), so the window never frees them and never keeps them. The
// thread holds copies of the addresses, never a pointer into SearchResultList, so a new search
// may free every record while it runs.
#include "platform/TThread.h"
#include "platform/WindowMessages.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// What the fetcher reports in wParam of UM_GETSINGLEDETAIL.
enum class TDetailLinkCode : WPARAM {
    Single = 1,    // the one result of a single fetch
    Batch = 2,     // one result of a batch, in the order given
    BatchDone = 3, // the batch is done; its record carries no address
};

// What one fetch came to, carried as text in ResultData: "OK", "E" or "L".
enum class TFetchResult {
    Fetched,    // "OK": the page had a link (also the text of BatchDone)
    PageFailed, // "E": the page could not be fetched
    NoLink,     // "L": the page holds no ed2k link
};

QByteArray FetchResultText(TFetchResult result);
// The result a text names, in any case; nothing for another text.
std::optional<TFetchResult> ReadFetchResult(const QByteArray& text);

struct TDetailLinkRequest {
    QString SearchUrl; // the result's detail-page link as its page gave it
    QString Referer;   // the result page it was read from; empty for none
};

class TLMBDetailLinkThread : public TThread {
public:
    enum class Kind { Single, Batch };

    // siteRoot: scheme and host of the resource site, against which relative links resolve.
    TLMBDetailLinkThread(Kind kind, std::vector<TDetailLinkRequest> requests, const QString& siteRoot);
    ~TLMBDetailLinkThread() override;

    HWND MainHandle() const { return FMainHandle; }
    void SetMainHandle(HWND value) { FMainHandle = value; }

    // Set by the window when the fetch is no longer wanted: the thread fetches nothing more and
    // a batch ends with its BatchDone.
    void SetCancelFlag(std::shared_ptr<const std::atomic<bool>> flag) { FCancel = std::move(flag); }

protected:
    void Execute() override;

private:
    bool Cancelled() const;

    Kind FKind;
    std::vector<TDetailLinkRequest> FRequests;
    QString FSiteRoot;
    HWND FMainHandle = 0;
    std::shared_ptr<const std::atomic<bool>> FCancel;
};
