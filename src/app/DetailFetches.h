#pragma once
// What the main window knows of the link fetches it started (window thread only).
//
// Every fetch reports by SearchUrl, exactly as the window gave it (TDetailLinkCode). A single
// fetch always sends exactly one Single (unless the window is gone); a batch sends a Batch for
// each result and one BatchDone. A new search makes the fetches under way stale: their results
// belong to tiles that no longer exist, so they are ignored even when the new list shows the
// same resource.
#include "platform/WindowMessages.h"
#include "search/DetailLinkThread.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One fetch the window starts: a single tile's link or a batch.
struct TDetailFetchStart {
    TLMBDetailLinkThread::Kind Kind = TLMBDetailLinkThread::Kind::Single;
    std::vector<TDetailLinkRequest> Requests;
    QString SiteRoot;
    HWND MainHandle = 0;
    std::shared_ptr<const std::atomic<bool>> Cancel; // batches only
};
// The default starts a TLMBDetailLinkThread; tests record the fetches instead.
using TDetailFetchStarter = std::function<void(const TDetailFetchStart&)>;
TDetailFetchStarter DefaultDetailFetchStarter();

struct TDetailFetches {
    QStringList Single;      // single fetches for the current list, one entry per fetch
    QStringList CopyOnly;    // of those, the ones started to copy the link, not to download
    QStringList StaleSingle; // single fetches started for an earlier list
    bool BatchRunning = false;
    bool BatchStale = false;  // the running batch was started for an earlier list
    bool BatchQueued = false; // the batch button marked tiles while a batch ran
    QStringList BatchUrls;    // what the running batch fetches
    std::shared_ptr<std::atomic<bool>> BatchCancel;
};
