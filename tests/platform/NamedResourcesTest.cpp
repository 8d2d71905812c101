/*
 * Checks finding a resource by name and copying one into a stream, using a sample resource whose
 * whole content is the text "hello resource".
 */
#include "platform/NamedResources.h"
#include "util/Resources.h"

#include <QBuffer>

#include <gtest/gtest.h>

TEST(NamedResources, FoundByNameWithoutRegardToCase)
{
    for (const char* name : {"SampleData", "sampledata", "SAMPLEDATA", "SampleData.bin"}) {
        // A new array for each spelling, so a lookup that fills nothing cannot pass on the bytes
        // of the one before.
        QByteArray bytes;
        EXPECT_TRUE(LoadNamedResource(QString::fromLatin1(name), bytes)) << name;
        EXPECT_EQ(bytes, QByteArray("hello resource"));
    }
    QByteArray bytes;
    EXPECT_FALSE(LoadNamedResource(QStringLiteral("NoSuchResource"), bytes));
    EXPECT_FALSE(LoadNamedResource(QString(), bytes));
}

TEST(SaveResourceToStream, WritesAtTheStreamPositionOrReportsFalse)
{
    QByteArray out("prefix:");
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadWrite);
    // Moves past the seven bytes of "prefix:", as a QBuffer opened ReadWrite starts at 0 and would
    // overwrite them.
    buffer.seek(out.size());
    EXPECT_TRUE(SaveResourceToStream(QStringLiteral("sampledata"), &buffer));
    EXPECT_EQ(out, QByteArray("prefix:hello resource"));
    EXPECT_FALSE(SaveResourceToStream(QStringLiteral("sampledata"), nullptr));
    EXPECT_FALSE(SaveResourceToStream(QStringLiteral("missing"), &buffer));
}
