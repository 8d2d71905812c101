#pragma once
// Opening a web address in the desktop's default browser.
#include <QString>
#include <QUrl>

#include <functional>

// Hands the address to the desktop; false when it could not. Callers may ignore the result.
bool OpenUrlInBrowser(const QString& url);

// Puts another function in place of the desktop (tests record the address instead of starting
// a browser); an empty function brings the desktop back.
void SetUrlOpener(std::function<bool(const QUrl&)> opener);
