#pragma once
// Picture resources as images: built-in pictures (decoded when the program was built) as they are,
// other PNG resources decoded, ahead of their use on a worker thread when the program knows what
// it will need, so that the window thread can build windows meanwhile.
#include <QImage>
#include <QString>
#include <QStringList>

enum class TResourcePicture { Decoded, Missing, Undecodable };

// Starts decoding the named resources (found as LoadNamedResource finds them) on a worker thread,
// in the order given. Resources must be registered before; one registered later is decoded when
// it is asked for.
void DecodeResourcePicturesAhead(const QStringList& names);

// The named resource decoded as PNG: a built-in picture of that name as it is, or taken from the
// decoding ahead (waiting for it if need be), or decoded now. image is null unless the result is
// Decoded. Any thread.
TResourcePicture DecodeResourcePicture(const QString& name, QImage& image);

// A picture decoded when the program was built (tools/skinpixels), its pixels part of the program
// and handed out without a copy: Format_RGB32 when opaque, otherwise
// Format_ARGB32_Premultiplied, as DecodePng gives them.
struct TBuiltInPicture {
    const char* name;    // the resource's file name without ".png"
    const uchar* pixels; // width * 4 bytes a row, rows without padding, aligned to 64 bytes
    int width;
    int height;
    bool opaque;
};

// Makes the pictures, which live as long as the program, known under their names (without regard
// to case); a name registered before keeps its first picture. Any thread.
void RegisterBuiltInPictures(const TBuiltInPicture* pictures, int count);
