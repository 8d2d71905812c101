// Any queue file's text must be read without a crash or undefined behaviour, and the paths read
// must come back unchanged through the queue's own format (those that a line can hold: a path
// with a line end in it cannot be listed).
#include "update/UpdateQueue.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList paths;
    for (const QString& path : ParseUpdateQueue(text)) {
        if (path.isEmpty())
            __builtin_trap();
        if (!path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char('\n')))
            paths.append(path);
    }
    if (ParseUpdateQueue(FormatUpdateQueue(paths)) != paths)
        __builtin_trap();
    return 0;
}
