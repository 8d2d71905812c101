/*
 * Checks PNG decoding by comparison: DecodePng is held against libpng alone and against Qt's own
 * reader, on pictures built by hand, written by Qt or taken from the program's resources. PlainPng
 * and RandomRows build a file byte by byte, so that filters, chunk cuts and damage can be chosen,
 * while Encode and Gradient supply the kinds of PNG that Qt writes. The last tests ask for
 * pictures by name through DecodeResourcePicture and tell its three outcomes apart. Tests that
 * read the skin or login pictures call Q_INIT_RESOURCE first.
 */
#include "platform/PngImage.h"
#include "platform/ResourcePictures.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>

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
    // A failed ASSERT leaves only this function and not the calling test, so a caller's loop goes
    // on to its next picture.
    ASSERT_TRUE(DecodePng(png, ours)) << what;
    const QImage qt = QImage::fromData(png, "PNG");
    ASSERT_FALSE(qt.isNull()) << what;
    EXPECT_EQ(ours.hasAlphaChannel(), qt.hasAlphaChannel()) << what;
    // Compared as a pixmap holds them (premultiplied), which is what is painted.
    EXPECT_EQ(ours.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              qt.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << what;
}

// The factors keep each channel within a byte: at the last column and row, red is 36 * 7 = 252,
// green 10 * 23 = 230 and blue 46 * 5 = 230, while alpha falls from 255 to 147. The width of 37 is
// no multiple of 8, so a one-bit row ends in a partly used byte.
QImage Gradient(QImage::Format format)
{
    QImage image(37, 11, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x * 7, y * 23, (x + y) * 5, 255 - x * 3));
    return image.convertToFormat(format);
}

// Writes one PNG chunk: length, four type letters, body, CRC. The length counts the body alone,
// but the CRC covers type and body, which is why the two are joined before either is written.
// Numbers go out with the highest byte first, so a length of 13 becomes 0, 0, 0, 13.
void AppendChunk(QByteArray& png, const char* type, const QByteArray& body)
{
    const auto append32 = [&png](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(char(v >> shift));
    };
    append32(uint32_t(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    png.append(typed);
    append32(libdeflate_crc32(0, typed.constData(), size_t(typed.size())));
}

// A PNG of 8-bit colour put together by hand: the given rows, each a filter byte and its filtered
// bytes, deflated and cut into data chunks of chunkSize bytes.
QByteArray PlainPng(int width, int height, bool alpha, const QByteArray& rows, int chunkSize)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Bytes 10 to 12 stay zero: the standard compression and filter methods, and no interlacing.
    QByteArray header(13, '\0');
    for (int i = 0; i < 4; ++i) {
        // The highest byte comes first: a width of 300 gives 0, 0, 1, 44.
        header[i] = char(width >> (24 - 8 * i));
        header[4 + i] = char(height >> (24 - 8 * i));
    }
    header[8] = 8;
    // Colour type 6 is RGB with alpha and 2 is RGB without, so the rows passed in must hold 4 or 3
    // bytes a pixel to match.
    header[9] = alpha ? 6 : 2;
    AppendChunk(png, "IHDR", header);
    const QByteArray stream = qCompress(rows).mid(4); // a zlib stream after Qt's length
    // The last piece may be shorter, since mid stops at the end of the stream. chunkSize must be
    // above zero, or the loop would not move on.
    for (int at = 0; at < stream.size(); at += chunkSize)
        AppendChunk(png, "IDAT", stream.mid(at, chunkSize));
    AppendChunk(png, "IEND", {});
    return png;
}

// Rows of random bytes, row y with filter y % 5 (every filter, the first row among them).
QByteArray RandomRows(int width, int height, bool alpha, std::mt19937& random)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows.append(char(y % 5));
        // Any byte is valid after the filter byte, because undoing a filter adds modulo 256.
        // Random bytes therefore always make a proper row.
        for (int i = 0; i < width * (alpha ? 4 : 3); ++i)
            rows.append(char(random() & 0xff));
    }
    return rows;
}

// DecodePng and libpng alone give the same answer and, when it decodes, the same pixels.
void ExpectSameAsLibpng(const QByteArray& png, const std::string& what)
{
    // Both images start out null, so when both decoders answer false, the comparisons below still
    // demand that they leave equal images behind.
    QImage ours, libpng;
    const bool decoded = DecodePng(png, ours);
    ASSERT_EQ(decoded, DecodePngWithLibpng(png, libpng)) << what;
    EXPECT_EQ(ours, libpng) << what;
    EXPECT_EQ(ours.format(), libpng.format()) << what;
}

} // namespace

TEST(DecodePng, PlainPicturesDecodeAsLibpngDoesUnderEveryFilter)
{
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const bool alpha : {false, true})
        for (const int width : {1, 2, 37, 300})
            for (const int height : {1, 11}) {
                const QByteArray rows = RandomRows(width, height, alpha, random);
                // The largest picture has 11 * (1 + 300 * 4) = 13211 bytes of rows, so 1 << 20
                // puts the stream into one data chunk. With 7, the cuts fall in the middle of the
                // stream, and a decoder has to join the chunks.
                for (const int chunkSize : {1 << 20, 7}) {
                    const QByteArray png = PlainPng(width, height, alpha, rows, chunkSize);
                    const std::string what = (alpha ? "RGBA " : "RGB ") + std::to_string(width) + "x"
                                             + std::to_string(height) + " chunks of " + std::to_string(chunkSize);
                    QImage image;
                    // The comparison with libpng would also hold if both refused the picture, so
                    // success is demanded on its own first.
                    ASSERT_TRUE(DecodePng(png, image)) << what;
                    ExpectSameAsLibpng(png, what);
                }
            }
}

TEST(DecodePng, EveryColourTimesEveryAlphaIsPremultipliedAsQtDoes)
{
    // Row a holds every colour byte c at alpha a, as red, green and blue in turn.
    QByteArray rows;
    for (int a = 0; a < 256; ++a) {
        // Filter 0 leaves the bytes as they are, so the values appended here are exactly the
        // pixels of the picture.
        rows.append('\0');
        for (int c = 0; c < 256; ++c)
            rows.append(char(c)).append(char(255 - c)).append(char(c ^ 0x55)).append(char(a));
    }
    const QByteArray png = PlainPng(256, 256, true, rows, 1 << 20);
    QImage image;
    ASSERT_TRUE(DecodePng(png, image));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    // For this format pixel() returns the stored value, already premultiplied, so it can be
    // compared directly: red 200 at alpha 128 is stored as 100, and at alpha 0 every channel is 0.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(image.pixel(c, a), qPremultiply(qRgba(c, 255 - c, c ^ 0x55, a))) << c << " at alpha " << a;
    ExpectSameAsLibpng(png, "every colour and alpha");
}

TEST(DecodePng, DamagedPlainPicturesGetLibpngsAnswer)
{
    std::mt19937 random(11);
    // One picture has its stream cut into pieces of at most 40 bytes and the other has it in a
    // single chunk, so the damage meets both layouts.
    const QByteArray rgb = PlainPng(9, 6, false, RandomRows(9, 6, false, random), 40);
    const QByteArray rgba = PlainPng(5, 4, true, RandomRows(5, 4, true, random), 1 << 20);
    for (const QByteArray& good : {rgb, rgba}) {
        // Every byte changed in turn (lengths, types, header fields, the stream, the checksums).
        for (qsizetype at = 0; at < good.size(); ++at)
            for (const char flip : {'\x01', '\x80', '\xff'}) {
                QByteArray bad = good;
                // The three masks flip the lowest bit, the highest bit and all bits. None is zero,
                // so the byte really changes each time.
                bad[at] = char(bad[at] ^ flip);
                ExpectSameAsLibpng(bad, "byte " + std::to_string(at) + " ^ " + std::to_string(int(uchar(flip))));
            }
        // Runs from no bytes at all to everything but the last byte.
        for (qsizetype cut = 0; cut < good.size(); ++cut)
            ExpectSameAsLibpng(good.left(cut), "cut at " + std::to_string(cut));
        ExpectSameAsLibpng(good + "trailing bytes", "bytes after the end");
    }
    // A filter byte that no filter has; a stream that gives a row too few or too many.
    ExpectSameAsLibpng(PlainPng(2, 2, false, QByteArray("\0abcdef\x05ghijkl", 14), 64), "filter 5");
    // A 2 x 2 picture without alpha needs 2 * (1 + 6) = 14 bytes of rows; 7 make one row and 21
    // make three. The lengths are given because the literals contain zero bytes, at which a plain
    // C string would end.
    ExpectSameAsLibpng(PlainPng(2, 2, false, QByteArray("\0abcdef", 7), 64), "a row short");
    ExpectSameAsLibpng(PlainPng(2, 2, false, QByteArray("\0abcdef\0ghijkl\0mnopqr", 21), 64), "a row over");
}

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
    // Without this count, folders that are empty or not registered would let the test pass with
    // nothing compared.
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
    // The image format decides which colour type and bit depth Qt writes, so one gradient yields
    // all these kinds.
    for (const auto& kind : kinds)
        ExpectSameAsQt(Encode(Gradient(kind.format)), kind.what);
}

TEST(DecodePng, BrokenInputGivesFalseAndANullImage)
{
    const QByteArray good = Encode(Gradient(QImage::Format_RGB32));
    QByteArray badCrc = good;
    // The signature takes 8 bytes, the length 4, the type 4 and the header body 13, so byte 29 is
    // the first byte of the stored CRC.
    badCrc[29] = char(badCrc[29] ^ 0x40); // inside the header chunk, whose CRC no longer matches
    QByteArray badData = good;
    // The four letters of the type are followed by the data, so this is its seventh byte, past the
    // two-byte zlib header.
    badData[good.indexOf("IDAT") + 10] = char(0xff);
    std::vector<std::pair<std::string, QByteArray>> cases = {
        {"empty", QByteArray()},           {"not a PNG", QByteArray("GIF89a and then some bytes that are no picture")},
        {"signature only", good.left(8)},  {"header CRC wrong", badCrc},
        {"picture data damaged", badData},
    };
    // The first cut, at 16, ends just before the body of the header; the rest follow in steps of a
    // ninth of the file, and none keeps the whole of it.
    for (int cut = 16; cut < good.size(); cut += good.size() / 9)
        cases.emplace_back("cut at " + std::to_string(cut), good.left(cut));
    for (const auto& [what, bytes] : cases) {
        // Starts as a real picture, so the null check shows that DecodePng cleared it and did not
        // just leave it alone.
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
    // Decoded before anything is decoded ahead, so it is an independent picture to compare with.
    QImage direct;
    ASSERT_EQ(DecodeResourcePicture(QStringLiteral("LeftPanelBG"), direct), TResourcePicture::Decoded);
    DecodeResourcePicturesAhead(
        {QStringLiteral("LeftPanelBG"), QStringLiteral("NoSuchPicture"), QStringLiteral("SampleData")});
    // The second round shows that asking for a picture does not use up its result, and that the
    // two failures keep their separate answers.
    for (int round = 0; round < 2; ++round) {
        QImage image;
        EXPECT_EQ(DecodeResourcePicture(QStringLiteral("leftpanelbg"), image), TResourcePicture::Decoded) << round;
        EXPECT_EQ(image, direct) << round;
        EXPECT_EQ(DecodeResourcePicture(QStringLiteral("NoSuchPicture"), image), TResourcePicture::Missing) << round;
        EXPECT_EQ(DecodeResourcePicture(QStringLiteral("SampleData"), image), TResourcePicture::Undecodable) << round;
    }
}

// Defined by the resource libraries, from their pictures decoded while building.
void RegisterSkinPictures();
void RegisterLoginPictures();

TEST(DecodeResourcePicture, BuiltInPicturesAreTheirPngsPixelForPixelAndNeverCopied)
{
    Q_INIT_RESOURCE(main_skin);
    Q_INIT_RESOURCE(login);
    // Both sets are registered before the first lookup, because the address checks below expect
    // the built-in pixels.
    RegisterSkinPictures();
    RegisterLoginPictures();
    int pictures = 0;
    for (const QString folder : {QStringLiteral(":/skin"), QStringLiteral(":/login")}) {
        QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            // Drops only the last suffix, so a file a.b.png would be asked for as a.b.
            const QString name = it.fileInfo().completeBaseName();
            SCOPED_TRACE(name.toStdString());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QImage expected;
            ASSERT_TRUE(DecodePngWithLibpng(file.readAll(), expected));

            QImage first;
            QImage second;
            ASSERT_EQ(DecodeResourcePicture(name, first), TResourcePicture::Decoded);
            // The name in capitals has to lead to the same pixels in memory, not to a second
            // decoding.
            ASSERT_EQ(DecodeResourcePicture(name.toUpper(), second), TResourcePicture::Decoded);
            EXPECT_EQ(first.format(), expected.format());
            EXPECT_EQ(first, expected);
            // Both are the program's own pixels, aligned for the painter.
            EXPECT_EQ(first.constBits(), second.constBits());
            // constBits never detaches, whereas bits() may copy the pixels first and give the
            // address of the copy.
            EXPECT_EQ(reinterpret_cast<quintptr>(first.constBits()) % 64, 0u);

            // Painting on one paints on a copy.
            QImage painted = first;
            // If fill wrote in place, first would turn red as well, since the two images share
            // their pixels up to here.
            painted.fill(Qt::red);
            EXPECT_EQ(first, expected);
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 20);
}
