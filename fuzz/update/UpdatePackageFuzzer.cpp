// Any downloaded package must have its version trailer read, and be opened, listed and unpacked
// through the archive layer, or be refused with an error the update reports, without a crash,
// a leak or undefined behaviour in our code. (7-Zip's library itself is not instrumented.)
#include "update/PackageVersion.h"
#include "update/SevenZipArchive.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <memory>

namespace {

const QString kLibrary = QStringLiteral("/usr/lib/p7zip/7z.so");

// Every item's data goes nowhere.
class DiscardingTarget : public T7zExtractTarget {
public:
    TUniqueFd OpenItemOutput(uint32_t) override { return TUniqueFd(open("/dev/null", O_WRONLY | O_CLOEXEC)); }
    void ItemFinished(uint32_t, bool) override { }
};

QTemporaryDir* Folder()
{
    static QTemporaryDir folder;
    return &folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray package(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        volatile qsizetype sink = PackageVersionFromBytes(package).size();
        (void)sink;
    } catch (const EPackageError&) {
    }

    if (!QFile::exists(kLibrary))
        return 0;
    const QString path = Folder()->filePath(QStringLiteral("client.tmp"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(package) != package.size())
            return 0;
    }
    try {
        T7zArchive archive(kLibrary);
        archive.Open(path, QStringLiteral("mkvfilebundlez19880713"));
        std::vector<uint32_t> files;
        for (uint32_t i = 0; i < archive.ItemCount() && files.size() < 16; ++i) {
            volatile qsizetype sink = archive.ItemPath(i).size() + archive.UnixMode(i).value_or(0);
            (void)sink;
            if (!archive.IsFolder(i))
                files.push_back(i);
        }
        DiscardingTarget target;
        archive.Extract(files, target);
        archive.Close();
    } catch (const E7zError&) {
    }
    return 0;
}
