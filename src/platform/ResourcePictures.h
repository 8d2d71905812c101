#pragma once
// PNG resources decoded into images, ahead of their use on a worker thread when the program knows
// what it will need: decoding the skins is the largest single part of start-up, and the window
// thread has windows to build meanwhile.
#include <QImage>
#include <QString>
#include <QStringList>

enum class TResourcePicture { Decoded, Missing, Undecodable };

// Starts decoding the named resources (found as LoadNamedResource finds them) on a worker thread,
// in the order given. Resources must be registered before; one registered later is decoded when
// it is asked for.
void DecodeResourcePicturesAhead(const QStringList& names);

// The named resource decoded as PNG, taken from the decoding ahead (waiting for it if need be)
// or decoded now. image is null unless the result is Decoded. Any thread.
TResourcePicture DecodeResourcePicture(const QString& name, QImage& image);
