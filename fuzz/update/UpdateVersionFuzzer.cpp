// The version text of the update description, as the server sends it (code-page bytes), and its
// comparison with the running version: no crash or undefined behaviour, a comparison that is a
// strict order on version texts, and a version read back from the trailer it was packed with.
// The input is the offered text, a line feed, then the running one.
#include "FuzzCheck.h"
#include "platform/CodePage.h"
#include "update/PackageVersion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

QString Joined(const std::array<uint16_t, 4>& parts)
{
    QStringList texts;
    for (uint16_t part : parts)
        texts << QString::number(part);
    return texts.join(QLatin1Char('.'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\n');
    const QString offered = FromAnsi(split < 0 ? input : input.left(split));
    const QString running = split < 0 ? QString() : FromAnsi(input.mid(split + 1));

    const auto offeredParts = ParseVersionText(offered);
    const auto runningParts = ParseVersionText(running);
    if (offeredParts)
        Check(ParseVersionText(Joined(*offeredParts)) == offeredParts);

    const bool newer = IsNewerVersion(offered, running);
    Check(!(newer && IsNewerVersion(running, offered)));
    Check(!IsNewerVersion(offered, offered));
    if (newer)
        Check(offeredParts.has_value());
    if (offeredParts && runningParts)
        Check(newer == (*offeredParts > *runningParts));
    if (offeredParts && running.isEmpty())
        Check(newer);

    // A package carries any version text the code page can hold.
    if (FromAnsi(ToAnsi(offered)) == offered)
        Check(PackageVersionFromBytes(QByteArray("7z") + BuildPackageTrailer(offered)) == offered);
    return 0;
}
