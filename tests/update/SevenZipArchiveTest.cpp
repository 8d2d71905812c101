// The archive layer against real archives made with Debian's 7z command.
#include "update/SevenZipArchive.h"
#include "UpdateFixtures.h"
#include "update/PackageVersion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>

namespace {

// Receives the items of an extraction as files in a folder and records the calls made to it:
// opened keeps the order in which outputs were asked for, results the outcome reported for an
// item. An index without an entry in results was not reported as finished.
class TCollectTarget final : public T7zExtractTarget {
public:
    explicit TCollectTarget(QString folder) : folder_(std::move(folder)) { }
    TUniqueFd OpenItemOutput(uint32_t index) override
    {
        // The file is named after the item's index, not its archive path, so folders inside the
        // archive need not be created first. Item 2 goes to "item2", which is where Content(2)
        // looks.
        const QString path = folder_ + QStringLiteral("/item%1").arg(index);
        opened.push_back(index);
        return TUniqueFd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    }
    void ItemFinished(uint32_t index, bool ok) override { results[index] = ok; }
    QByteArray Content(uint32_t index) const { return ReadFile(folder_ + QStringLiteral("/item%1").arg(index)); }

    std::vector<uint32_t> opened;
    std::map<uint32_t, bool> results;

private:
    QString folder_;
};

// Both lists are indexed by item number: folders[i] tells whether paths[i] is a folder.
struct TOpenedArchive {
    QStringList paths;
    std::vector<bool> folders;
};

TOpenedArchive ListItems(T7zArchive& archive)
{
    TOpenedArchive list;
    for (uint32_t i = 0; i < archive.ItemCount(); ++i) {
        list.paths.append(archive.ItemPath(i));
        list.folders.push_back(archive.IsFolder(i));
    }
    return list;
}

// Only files are listed, but the archive also gets the items "client" and "client/data", which
// makes five items from three entries.
const TArchiveFiles kExampleFiles = {
    {QStringLiteral("client/Quillfen搜索.EXE"), QByteArrayLiteral("new client")},
    {QStringLiteral("client/data/a.png"), QByteArrayLiteral("\x89PNG picture")},
    {QStringLiteral("client/TWAU.exe"), QByteArrayLiteral("new updater")},
};

} // namespace

TEST(SevenZipArchive, ReadsAndExtractsPasswordProtectedArchivesWithTrailer)
{
    for (const bool encryptHeaders : {false, true}) {
        SCOPED_TRACE(encryptHeaders ? "headers encrypted" : "data encrypted");
        QTemporaryDir dir;
        TArchiveOptions options;
        // With encrypted headers the password is needed even to list the names; otherwise the
        // names can be read without it and only the contents are encrypted. The results must be
        // the same both ways.
        options.encryptHeaders = encryptHeaders;
        const QByteArray archiveBytes =
            Make7z(dir.path(), dir.filePath(QStringLiteral("a.7z")), kExampleFiles, options);
        const QString package = dir.filePath(QStringLiteral("client.tmp"));
        // The package is the archive with a version trailer, so opening it shows that the added
        // bytes do not disturb the reader.
        ASSERT_TRUE(WriteFile(package, MakePackage(archiveBytes, QStringLiteral("1.2.3.4"))));

        T7zArchive archive(SystemLibraryPath());
        archive.Open(package, kArchivePassword);
        const TOpenedArchive list = ListItems(archive);
        // Folders first, then files in the archiver's order.
        EXPECT_EQ(list.paths, (QStringList{QStringLiteral("client"), QStringLiteral("client/data"),
                                           QStringLiteral("client/Quillfen搜索.EXE"), QStringLiteral("client/TWAU.exe"),
                                           QStringLiteral("client/data/a.png")}));
        EXPECT_EQ(list.folders, (std::vector<bool>{true, true, false, false, false}));
        // Item 2 is the first file after the two folders. The value is compared whole, so it must
        // hold the permission bits alone, without the file type bits.
        EXPECT_EQ(archive.UnixMode(2), std::optional<uint32_t>(0644u));

        TCollectTarget target(dir.path());
        // The indices are given out of order on purpose: 4, 2, 3 must be opened as 2, 3, 4,
        // because 7-Zip expects the item numbers of an extraction in ascending order.
        archive.Extract({4, 2, 3}, target);
        EXPECT_EQ(target.opened, (std::vector<uint32_t>{2, 3, 4}));
        EXPECT_EQ(target.Content(2), QByteArrayLiteral("new client"));
        EXPECT_EQ(target.Content(3), QByteArrayLiteral("new updater"));
        EXPECT_EQ(target.Content(4), QByteArrayLiteral("\x89PNG picture"));
        EXPECT_EQ(target.results, (std::map<uint32_t, bool>{{2, true}, {3, true}, {4, true}}));
        archive.Close();
        // Closing drops the item list, so an archive object that has been closed reports no items
        // instead of those of the last file.
        EXPECT_EQ(archive.ItemCount(), 0u);
    }
}

TEST(SevenZipArchive, EmptyFilesAreExtractedToo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.7z"));
    // The 7z format stores an empty file as a name without a data stream, so its output must be
    // opened and reported even though no bytes arrive for it.
    Make7z(dir.path(), path,
           {{QStringLiteral("client/empty.txt"), QByteArray()}, {QStringLiteral("client/full.txt"), "full"}});
    T7zArchive archive(SystemLibraryPath());
    archive.Open(path, kArchivePassword);
    std::vector<uint32_t> files;
    for (uint32_t i = 0; i < archive.ItemCount(); ++i)
        if (!archive.IsFolder(i))
            files.push_back(i);
    ASSERT_EQ(files.size(), 2u);
    TCollectTarget target(dir.path());
    archive.Extract(files, target);
    // The indices were collected in ascending order, so the order of opening must equal the list
    // as it is.
    EXPECT_EQ(target.opened, files);
    for (const uint32_t index : files)
        EXPECT_TRUE(target.results.at(index)) << index;
}

TEST(SevenZipArchive, WrongPasswordIsAnErrorAndNoItemCountsAsGood)
{
    for (const bool encryptHeaders : {false, true}) {
        SCOPED_TRACE(encryptHeaders ? "headers encrypted" : "data encrypted");
        QTemporaryDir dir;
        TArchiveOptions options;
        options.encryptHeaders = encryptHeaders;
        const QString path = dir.filePath(QStringLiteral("a.7z"));
        Make7z(dir.path(), path, kExampleFiles, options);

        T7zArchive archive(SystemLibraryPath());
        // Declared outside the throwing block, so the results recorded before the exception can
        // still be checked after it.
        TCollectTarget target(dir.path());
        // Opening and extracting share one block because the error comes at different points:
        // encrypted headers already fail in Open, while with readable headers the wrong password
        // shows only once data is unpacked.
        EXPECT_THROW(
            {
                archive.Open(path, QStringLiteral("not the password"));
                std::vector<uint32_t> files;
                for (uint32_t i = 0; i < archive.ItemCount(); ++i)
                    if (!archive.IsFolder(i))
                        files.push_back(i);
                archive.Extract(files, target);
            },
            E7zError);
        // Passes with no entries too, as when Open throws before an item is reached.
        for (const auto& [index, ok] : target.results)
            EXPECT_FALSE(ok) << index;
    }
}

TEST(SevenZipArchive, DamagedOrForeignArchivesAreErrors)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("a.7z"));
    const QByteArray bytes = Make7z(dir.path(), good, kExampleFiles);
    // A 7z file keeps its item list at the end, so the half that is left has a valid start but no
    // list. The last case is a package's version trailer with no archive in front of it.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty file", QByteArray()},
        {"text", QByteArrayLiteral("this is not an archive at all")},
        {"cut in half", bytes.left(bytes.size() / 2)},
        {"trailer only", BuildPackageTrailer(QStringLiteral("1.0.0.1"))},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QStringLiteral("bad.7z"));
        ASSERT_TRUE(WriteFile(path, content));
        // A new archive object for each case, so that no state of a failed Open reaches the next
        // one.
        T7zArchive archive(SystemLibraryPath());
        TCollectTarget target(dir.path());
        EXPECT_THROW(
            {
                archive.Open(path, kArchivePassword);
                std::vector<uint32_t> all;
                for (uint32_t i = 0; i < archive.ItemCount(); ++i)
                    all.push_back(i);
                archive.Extract(all, target);
            },
            E7zError);
    }
    T7zArchive archive(SystemLibraryPath());
    EXPECT_THROW(archive.Open(dir.filePath(QStringLiteral("missing.7z")), kArchivePassword), E7zError);
}

TEST(SevenZipArchive, LibraryMissingOrNotSevenZipIsAnError)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("7z.so"));
    ASSERT_TRUE(WriteFile(text, QByteArrayLiteral("not a library")));
    const QStringList libraries = {
        dir.filePath(QStringLiteral("absent/7z.so")), text,
        QStringLiteral("7z.so"),                           // a bare name is never searched for
        QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), // a real library without 7-Zip's exports
    };
    for (const QString& library : libraries) {
        SCOPED_TRACE(library.toStdString());
        // The library is loaded in the constructor, so the error must come before there is an
        // archive to open.
        EXPECT_THROW(T7zArchive archive(library), E7zError);
    }
}

TEST(SevenZipArchive, ACopyUnderAnotherNameLoads)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("lib dir/copy of 7z.so"));
    // QFile::copy does not create folders, so the target's folder has to exist first. The spaces
    // in the path are part of the test.
    QDir().mkpath(dir.filePath(QStringLiteral("lib dir")));
    ASSERT_TRUE(QFile::copy(SystemLibraryPath(), copy));
    const QString path = dir.filePath(QStringLiteral("a.7z"));
    Make7z(dir.path(), path, kExampleFiles);
    T7zArchive archive(copy);
    archive.Open(path, kArchivePassword);
    // Three files and the two folders "client" and "client/data".
    EXPECT_EQ(archive.ItemCount(), 5u);
}
