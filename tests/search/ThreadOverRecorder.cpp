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
        received.Code = code;
        received.Value = value;
        received.BusyAtReceipt = NextPageBusy;
        if (code == 0) {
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
        if (m.Code == 0)
            lines << QStringLiteral("0 %1").arg(m.Records.size());
        else if (m.Code == 2)
            lines << QStringLiteral("2 %1").arg(m.Value);
        else
            lines << QString::number(m.Code);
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
    std::sort(files.begin(), files.end());
    QStringList lines;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                lines << FromAnsi(line.endsWith('\r') ? line.chopped(1) : line);
        }
    }
    return lines;
}
