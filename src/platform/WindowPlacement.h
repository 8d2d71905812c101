#pragma once
// Where the client's windows open: centred on the part of the screen that windows may use (the
// screen less the desktop's panels), and kept reachable where a window is larger than that part:
// its top edge and right edge stay inside it, so that its caption strip and its caption buttons
// can always be reached.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top left corner of a window of this size centred on the centre of target, moved inside
// area as far as it fits (where it does not fit: top and right edges inside).
QPoint PlaceWindow(const QRect& area, const QRect& target, const QSize& size);

// Centres the window on the available area of the screen it opens on.
void CentreOnScreen(QWidget* window);

// Centres the window over owner (a shown window), inside the available area of owner's screen,
// and makes it owner's transient window, so that a desktop that places windows itself (Wayland)
// puts it over owner as well.
void CentreOver(QWidget* window, QWidget* owner);
