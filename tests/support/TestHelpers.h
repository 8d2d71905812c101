#pragma once
// Small helpers shared by the tests.
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

// Runs the Qt event loop until pred is true or the timeout passes; returns pred().
bool ProcessEventsUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(60));
