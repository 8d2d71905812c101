// Any detail page must give up its ed2k link, or none, without a crash or undefined behaviour;
// a link found is an ed2k link, a detail address made from a result link is a web address, and
// decoding character references never lengthens a text. The first byte splits the input: that
// many bytes are a result link, the rest the page (both UTF-8).
#include "FuzzCheck.h"
#include "search/DetailPage.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t linkSize = std::min<size_t>(data[0], size - 1);
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(linkSize));
    const QString page =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1 + linkSize), qsizetype(size - 1 - linkSize));

    const QString found = FindEd2kLink(page);
    Check(found.isEmpty() || found.startsWith(QLatin1String("ed2k://"), Qt::CaseInsensitive));
    Check(DecodeCharacterReferences(page).size() <= page.size());

    const QString address = DetailPageUrl(link, QStringLiteral("http://127.0.0.1:18480"));
    Check(address.isEmpty() || address.startsWith(QLatin1String("http://"))
          || address.startsWith(QLatin1String("https://")));
    return 0;
}
