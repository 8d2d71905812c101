// Any installation journal's text must be read without a crash or undefined behaviour; a journal
// read names only clean paths inside the client's folder, and comes back unchanged through the
// journal's own format.
#include "update/InstallJournal.h"
#include "update/UpdatePaths.h"

#include <cstddef>
#include <cstdint>

namespace {

bool Same(const TInstallJournal& a, const TInstallJournal& b)
{
    if (a.phase != b.phase || a.files.size() != b.files.size())
        return false;
    for (size_t i = 0; i < a.files.size(); ++i)
        if (a.files[i].rel != b.files[i].rel || a.files[i].hadOld != b.files[i].hadOld)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<TInstallJournal> journal = ParseInstallJournal(text);
    if (!journal)
        return 0;
    for (const TJournalFile& file : journal->files)
        if (file.rel.isEmpty() || ContainedRelativePath(file.rel) != file.rel)
            __builtin_trap();
    const std::optional<TInstallJournal> again = ParseInstallJournal(FormatInstallJournal(*journal));
    if (!again || !Same(*journal, *again))
        __builtin_trap();
    return 0;
}
