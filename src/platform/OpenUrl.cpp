/*
 * Parses an address and passes it to the replacement opener if one is set, else to the desktop.
 */
#include "platform/OpenUrl.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& Opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
} // namespace

bool OpenUrlInBrowser(const QString& url)
{
    // Strict mode rejects malformed text that the default tolerant mode would repair.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid())
        return false;
    if (Opener())
        return Opener()(address);
    return QDesktopServices::openUrl(address);
}

void SetUrlOpener(std::function<bool(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}
