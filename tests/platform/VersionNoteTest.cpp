/*
 * Checks that the version text comes from a note inside an ELF file and that the path functions
 * name the running program. The test program serves as its own sample: whole, it must give the
 * version of the build settings, and cut short, it must give nothing.
 */
#include "platform/ModulePath.h"
#include "util/FileVersion.h"

#include <BuildSettings.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileVersion, ReadsTheVersionNoteOfOurOwnExecutable)
{
    const QString expected = QStringLiteral("%1.%2.%3.%4")
                                 .arg(QF_VERSION_MAJOR)
                                 .arg(QF_VERSION_MINOR)
                                 .arg(QF_VERSION_PATCH)
                                 .arg(QF_VERSION_TWEAK);
    EXPECT_EQ(GetFileVersionText(GetModuleFileName()), expected);
}

TEST(FileVersion, FilesWithoutANoteGiveEmptyText)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // Leaving the lambda closes the file and so flushes it, before the path reaches the
        // reader.
        return file.fileName();
    };
    QFile self(GetModuleFileName());
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray own = self.read(4096);

    // The initialisers write the files before the loop starts. In the garbage file, the bytes of
    // 0xFF set every offset, size and count of the header to its largest value, which tests the
    // range checks.
    const QString cases[] = {
        write("empty", {}),
        write("text", "just some text\n"),
        write("elf-header-only", QByteArray("\x7F"
                                            "ELF\x02\x01\x01",
                                            7)),
        write("truncated-elf", own.left(200)), // section table lies beyond the end
        write("garbage-elf", QByteArray("\x7F"
                                        "ELF\x02\x01\x01")
                                 .append(QByteArray(120, '\xFF'))),
        dir.filePath(QStringLiteral("missing")),
        QStringLiteral("/bin/sh"), // a real ELF file without our note
    };
    // A null and an empty QString compare equal, so either passes.
    for (const QString& file : cases)
        EXPECT_EQ(GetFileVersionText(file), QString()) << file.toStdString();
}

TEST(ModulePath, FolderEndsWithSlashAndHoldsTheExecutable)
{
    const QString folder = GetModuleFolder();
    EXPECT_TRUE(folder.startsWith(QLatin1Char('/')));
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(GetModuleFileName().startsWith(folder));
}
