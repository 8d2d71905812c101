/*
 * Loads a named resource whole into memory, then writes it, counting a short write as failure.
 */
#include "util/Resources.h"

#include "platform/NamedResources.h"

#include <QIODevice>

bool SaveResourceToStream(const QString& name, QIODevice* stream)
{
    if (!stream)
        return false;
    QByteArray bytes;
    if (!LoadNamedResource(name, bytes))
        return false;
    return stream->write(bytes) == bytes.size();
}
