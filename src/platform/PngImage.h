#pragma once
// PNG pictures decoded with libpng directly: for the program's own pictures, the way Qt's image
// reader takes (looking through every image format plugin, loading them, converting each pixel
// on the way) costs more than the decoding itself.
#include <QByteArrayView>
#include <QImage>

// The picture in bytes: Format_RGB32 when it has no transparency, Format_ARGB32_Premultiplied
// otherwise (palette, grey and 16-bit pictures are widened to these), the layouts that
// QPixmap::fromImage takes over without a copy or a conversion. False with a null image when
// bytes are not a whole, valid PNG picture. Any thread.
bool DecodePng(QByteArrayView bytes, QImage& image);
