#pragma once
// The skin's pictures are drawn here, so that they can be regenerated and changed in one place.
// Each picture registers its name (the resource name), its size and a function that paints it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

using PaintFn = void (*)(QPainter& p, const QSize& size);

struct PictureRegistrar {
    // alpha: keep transparency (PNG with alpha); otherwise the picture is opaque.
    PictureRegistrar(const char* name, int width, int height, PaintFn paint, bool alpha = false);
};

// One look for every window.
namespace Skin {
inline const QColor Accent(0x1f, 0x6f, 0xd9);      // brand blue
inline const QColor AccentDark(0x15, 0x4f, 0xa6);  // pressed and selected states
inline const QColor AccentLight(0x5b, 0x9c, 0xf0); // highlights and gradients
inline const QColor Paper(0xff, 0xff, 0xff);       // result area
inline const QColor Panel(0xf3, 0xf6, 0xfb);       // side panels
inline const QColor Line(0xd5, 0xde, 0xea);        // separators and borders
inline const QColor Ink(0x2b, 0x33, 0x40);         // text on light ground
inline const QColor InkSoft(0x6b, 0x76, 0x85);     // secondary text
inline const QColor Video(0xe8, 0xf1, 0xff);       // video tiles
inline const QColor Music(0xfd, 0xf0, 0xe6);       // music tiles
inline const QColor MusicAccent(0xe0, 0x7a, 0x2c);
inline const QColor VideoAccent(0x1f, 0x6f, 0xd9);
inline const QColor OtherAccent(0x4a, 0x9a, 0x5c);

// The CJK font every picture uses (Debian's fonts-wqy-microhei).
QFont Font(int pixelSize, bool bold = false);
} // namespace Skin
