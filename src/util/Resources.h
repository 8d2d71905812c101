#pragma once
#include <QString>

class QIODevice;

// Writes the bytes of the named resource (found without regard to case) to stream at its
// position. False when the stream is absent, the resource is missing or empty, or the write
// fails; nothing is raised.
bool SaveResourceToStream(const QString& name, QIODevice* stream);
