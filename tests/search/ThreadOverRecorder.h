#pragma once
// A stand-in for the main window in search tests: a registered window that records every
// UM_THREADOVER in order (with a copy of each batch's records), frees what the thread hands
// over, and notes NextPageBusy as it was when each message arrived.
#include "search/RSearchThread.h"
#include "settings/UnitTypeDefs.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

struct ReceivedMessage {
    TSearchPassCode Code = TSearchPassCode::Batch;
    LPARAM Value = 0;
    std::vector<TSearchObj> Records;   // Batch: copies of the batch's records
    std::vector<TSearchObj*> Pointers; // Batch: the batch's pointers themselves
    bool BusyAtReceipt = false;
};

class ThreadOverRecorder {
public:
    ThreadOverRecorder();
    ~ThreadOverRecorder();
    ThreadOverRecorder(const ThreadOverRecorder&) = delete;
    ThreadOverRecorder& operator=(const ThreadOverRecorder&) = delete;

    HWND Handle() const { return handle_; }
    const std::vector<ReceivedMessage>& Messages() const { return messages_; }
    // "2 7", "0 7", "1", "3", "4": the code's number, and the value (ProgressStart) or the batch
    // size (Batch).
    QStringList Summary() const;
    void Clear() { messages_.clear(); }

private:
    QObject window_;
    HWND handle_ = 0;
    std::vector<ReceivedMessage> messages_;
};

// Waits (running the event loop) until every started worker thread has ended.
bool WaitForSearchThreads();

// Every line of every error log file under folder/Log, oldest file first.
QStringList ErrorLogLines(const QString& folder);
