#include "platform/PngImage.h"
#include "platform/ResourcePictures.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

QByteArray Encode(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Pixels as Qt's own reader sees them, and as DecodePng does, in one format to compare.
void ExpectSameAsQt(const QByteArray& png, const std::string& what)
{
    QImage ours;
    ASSERT_TRUE(DecodePng(png, ours)) << what;
    const QImage qt = QImage::fromData(png, "PNG");
    ASSERT_FALSE(qt.isNull()) << what;
    EXPECT_EQ(ours.hasAlphaChannel(), qt.hasAlphaChannel()) << what;
    // Compared as a pixmap holds them (premultiplied), which is what is painted.
    EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              qt.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << what;
}

QImage Gradient(QImage::Format format)
{
    QImage image(37, 11, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 23, (x + y) * 5, 255 - x * 3));
    return image.convertToFormat(format);
}

} // namespace

TEST(DecodePng, EveryPictureOfTheProgramDecodesAsQtsReaderDoes)
{
    Q_INIT_RESOURCE(main_skin);
    Q_INIT_RESOURCE(login);
    int pictures = 0;
    for (const QString& folder : {QStringLiteral(":/skin"), QStringLiteral(":/login")}) {
        QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ExpectSameAsQt(file.readAll(), file.fileName().toStdString());
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 20);
}

TEST(DecodePng, OtherKindsOfPngAreWidenedToEightBitColour)
{
    const struct {
        const char* what;
        QImage::Format format;
    } kinds[] = {
        {"grey", QImage::Format_Grayscale8},
        {"16-bit grey", QImage::Format_Grayscale16},
        {"palette", QImage::Format_Indexed8},
        {"one bit", QImage::Format_Mono},
        {"16-bit colour with alpha", QImage::Format_RGBA64},
        {"colour with alpha", QImage::Format_ARGB32},
        {"colour", QImage::Format_RGB32},
    };
    for (const auto& kind : kinds)
        ExpectSameAsQt(Encode(Gradient(kind.format)), kind.what);
}

TEST(DecodePng, BrokenInputGivesFalseAndANullImage)
{
    const QByteArray good = Encode(Gradient(QImage::Format_RGB32));
    QByteArray badCrc = good;
    badCrc[29] = char(badCrc[29] ^ 0x40); // inside the header chunk, whose CRC no longer matches
    QByteArray badData = good;
    badData[good.indexOf("IDAT") + 10] = char(0xff);
    std::vector<std::pair<std::string, QByteArray>> cases = {
        {"empty", QByteArray()},           {"not a PNG", QByteArray("GIF89a and then some bytes that are no picture")},
        {"signature only", good.left(8)},  {"header CRC wrong", badCrc},
        {"picture data damaged", badData},
    };
    for (int cut = 16; cut < good.size(); cut += good.size() / 9)
        cases.emplace_back("cut at " + std::to_string(cut), good.left(cut));
    for (const auto& [what, bytes] : cases) {
        QImage image(4, 4, QImage::Format_RGB32);
        EXPECT_FALSE(DecodePng(bytes, image)) << what;
        EXPECT_TRUE(image.isNull()) << what;
    }
}

TEST(DecodeResourcePicture, TellsDecodedMissingAndUndecodableApart)
{
    Q_INIT_RESOURCE(main_skin);
    QImage image;
    EXPECT_EQ(DecodeResourcePicture(QStringLiteral("NoSuchPicture"), image), TResourcePicture::Missing);
    EXPECT_TRUE(image.isNull());
    // A resource that is not a picture.
    EXPECT_EQ(DecodeResourcePicture(QStringLiteral("SampleData"), image), TResourcePicture::Undecodable);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(DecodeResourcePicture(QStringLiteral("toppanelbg"), image), TResourcePicture::Decoded);
    EXPECT_EQ(image.size(), QSize(950, 86));
}

TEST(DecodeResourcePicture, PicturesDecodedAheadAreTheSameAndCanBeAskedForAgain)
{
    Q_INIT_RESOURCE(main_skin);
    QImage direct;
    ASSERT_EQ(DecodeResourcePicture(QStringLiteral("LeftPanelBG"), direct), TResourcePicture::Decoded);
    DecodeResourcePicturesAhead(
        {QStringLiteral("LeftPanelBG"), QStringLiteral("NoSuchPicture"), QStringLiteral("SampleData")});
    for (int round = 0; round < 2; ++round) {
        QImage image;
        EXPECT_EQ(DecodeResourcePicture(QStringLiteral("leftpanelbg"), image), TResourcePicture::Decoded) << round;
        EXPECT_EQ(image, direct) << round;
        EXPECT_EQ(DecodeResourcePicture(QStringLiteral("NoSuchPicture"), image), TResourcePicture::Missing) << round;
        EXPECT_EQ(DecodeResourcePicture(QStringLiteral("SampleData"), image), TResourcePicture::Undecodable) << round;
    }
}
