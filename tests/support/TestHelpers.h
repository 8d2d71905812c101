#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <sys/types.h>

// Runs the Qt event loop until pred is true or the timeout passes; returns pred().
bool ProcessEventsUntil(const std::function<bool()>& pred,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60));

// How long a test waits for a window to be shown or activated: a bound for a loaded machine,
// not a figure the window must meet.
constexpr int kWindowWaitMs = 60000;

// The file's bytes; empty when it cannot be read.
QByteArray ReadFile(const QString& path);
// Replaces the file's content; false when it could not be written whole.
bool WriteFile(const QString& path, const QByteArray& bytes);

// The permission bits of the file at path itself (a link is not followed); 0 when it is missing.
mode_t ModeOf(const QString& path);
