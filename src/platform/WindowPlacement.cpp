#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QPoint PlaceWindow(const QRect& area, const QRect& target, const QSize& size)
{
    int x = target.x() + (target.width() - size.width()) / 2;
    int y = target.y() + (target.height() - size.height()) / 2;
    // Left before right and bottom before top: where the window is wider or taller than the
    // area, the right and the top edge win.
    x = std::min(std::max(x, area.left()), area.right() + 1 - size.width());
    y = std::max(std::min(y, area.bottom() + 1 - size.height()), area.top());
    return {x, y};
}

namespace {

QRect AvailableArea(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void CentreOnScreen(QWidget* window)
{
    const QRect area = AvailableArea(window);
    if (area.isEmpty())
        return;
    window->move(PlaceWindow(area, area, window->frameGeometry().size()));
}

void CentreOver(QWidget* window, QWidget* owner)
{
    if (!owner)
        return;
    const QRect area = AvailableArea(owner);
    if (!area.isEmpty())
        window->move(PlaceWindow(area, owner->frameGeometry(), window->frameGeometry().size()));
    window->winId(); // the native window, to which the owner is given
    if (QWindow* own = window->windowHandle(); own && owner->windowHandle())
        own->setTransientParent(owner->windowHandle());
}
