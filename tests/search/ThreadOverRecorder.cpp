/*
 * Registers a window handle whose callback turns each UM_THREADOVER into a ReceivedMessage, which
 * tests read back through Messages() or as short text through Summary(). Other messages are
 * answered with 0 and not recorded. Two helpers serve the same tests: one waits for the worker
 * threads to end, the other reads the error log back as lines.
 */
#include "ThreadOverRecorder.h"

#include "platform/CodePage.h"
#include "platform/TThread.h"
#include "platform/UserMessages.h"
#include "settings/UnitGlobalVars.h"
#include "support/TestHelpers.h"

#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <memory>

ThreadOverRecorder::ThreadOverRecorder()
{
    handle_ = RegisterWindowHandle(&window_, [this](UINT msg, WPARAM code, LPARAM value) -> LRESULT {
        if (msg != UM_THREADOVER)
            return 0;
        ReceivedMessage received;
        received.Code = static_cast<TSearchPassCode>(code);
        received.Value = value;
        received.BusyAtReceipt = NextPageBusy;
        if (received.Code == TSearchPassCode::Batch) {
            // For a batch the value is a pointer that the receiver owns, so the message data and
            // its list are both freed at the end of this block. The records are copied before
            // that. The lock is declared last and so is released before the list is deleted.
            std::unique_ptr<TThreadMessageData> data(reinterpret_cast<TThreadMessageData*>(value));
            std::unique_ptr<TSearchObjList> batch(data->ResultObjects);
            TSearchObjList::Locked items(*batch);
            for (TSearchObj* record : *items) {
                received.Records.push_back(*record);
                received.Pointers.push_back(record);
            }
        }
        messages_.push_back(std::move(received));
        return 0;
    });
}

ThreadOverRecorder::~ThreadOverRecorder()
{
    UnregisterWindowHandle(handle_);
}

QStringList ThreadOverRecorder::Summary() const
{
    QStringList lines;
    for (const ReceivedMessage& m : messages_) {
        const WPARAM code = static_cast<WPARAM>(m.Code);
        if (m.Code == TSearchPassCode::Batch)
            lines << QStringLiteral("%1 %2").arg(code).arg(m.Records.size());
        else if (m.Code == TSearchPassCode::ProgressStart)
            lines << QStringLiteral("%1 %2").arg(code).arg(m.Value);
        else
            lines << QString::number(code);
    }
    return lines;
}

bool WaitForSearchThreads()
{
    return ProcessEventsUntil([] { return TThread::RunningCount() == 0; }, std::chrono::seconds(60));
}

QStringList ErrorLogLines(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder + QStringLiteral("/Log"), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order, so the paths are sorted to make the result repeatable.
    std::sort(files.begin(), files.end());
    QStringList lines;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Splitting at the newline leaves the carriage return of a CRLF ending on the line, so
            // it is cut off before decoding. Blank lines are left out.
            if (!line.trimmed().isEmpty())
                lines << FromAnsi(line.endsWith('\r') ? line.chopped(1) : line);
        }
    }
    return lines;
}
