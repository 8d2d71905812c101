#pragma once
// Pictures of the program's resources, for the screens in use.
#include <QPixmap>
#include <QString>

// The named picture (found without regard to case) as a pixmap. Where a screen has more than one
// device pixel per point, the picture drawn at twice the size ("NAME@2x") is taken where there is
// one: its device pixel ratio is 2, so it covers the same points as the plain one and is drawn
// sharp. Null when the picture is missing or cannot be decoded.
QPixmap LoadResourcePicture(const QString& name);
