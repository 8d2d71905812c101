#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool ProcessEventsUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeout.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return pred();
}
