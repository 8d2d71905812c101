#pragma once
// PNG pictures decoded without Qt's image reader: for the program's own pictures, the way it takes
// (looking through every image format plugin, loading them, converting each pixel on the way)
// costs more than the decoding itself.
//
// The program's pictures are plain PNGs (8-bit colour, with or without alpha, not interlaced,
// no other chunks than the header, the data and the end); those are inflated with libdeflate in
// one piece, at about half zlib's cost, and unfiltered here. Every other PNG, and any plain one
// this path finds fault with, goes to libpng, so that both give the same answer for any bytes.
#include <QByteArrayView>
#include <QImage>

// The picture in bytes: Format_RGB32 when it has no transparency, Format_ARGB32_Premultiplied
// otherwise (palette, grey and 16-bit pictures are widened to these), the layouts that
// QPixmap::fromImage takes over without a copy or a conversion. False with a null image when
// bytes are not a whole, valid PNG picture. Any thread.
bool DecodePng(QByteArrayView bytes, QImage& image);

// The same through libpng alone, for any PNG.
bool DecodePngWithLibpng(QByteArrayView bytes, QImage& image);
