// Any answer decoded with the code page must decode without a crash or undefined behaviour, to
// at most one character per byte; and text once encoded must come back to the same bytes. The
// first byte picks the code page, the rest is the answer.
#include "platform/CodePage.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const char* const kCodePages[] = {"GBK", "CP936", "GB18030", "UTF-8"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (!SetAnsiCodePage(kCodePages[data[0] % std::size(kCodePages)]))
        __builtin_trap();
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = FromAnsi(bytes);
    if (text.size() > bytes.size())
        __builtin_trap();
    const QByteArray encoded = ToAnsi(text);
    if (ToAnsi(FromAnsi(encoded)) != encoded)
        __builtin_trap();
    return 0;
}
