#include "platform/PngImage.h"

#include "platform/PictureMemory.h"

#include <libdeflate.h>
#include <png.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Reader {
    const unsigned char* data;
    size_t size;
    size_t offset = 0;
};

void ReadBytes(png_structp png, png_bytep out, size_t count)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->offset)
        png_error(png, "truncated");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

// A picture that does not decode is reported by the result; libpng's messages are not shown.
[[noreturn]] void StopOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp)
{
}

// Decodes into image, which the caller made before: nothing with a destructor lives in this frame
// across the setjmp.
bool Decode(Reader& reader, QImage& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadBytes);
    // Each chunk's CRC is still checked; the zlib checksum over the whole picture, which costs as
    // much as the inflating, adds nothing to that for pictures shipped inside the program.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // After png_set_expand, a transparent colour (tRNS) becomes an alpha channel too.
    const bool alpha =
        (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Rows land as libpng gives them (R, G, B and alpha bytes), without a transformation of its
    // own per pixel; Qt's converters, which work on many pixels at a time, make the pixmap layout
    // afterwards.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * (alpha ? 4 : 3) || width > 32767 || height > 32767)
        png_error(png, "unsupported");
    // QImage's constructor allocates; it cannot throw, and a failed allocation leaves it null.
    image = QImage(int(width), int(height), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        png_error(png, "out of memory");
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, image.scanLine(int(y)), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t BigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The predictor of the Paeth filter: of the pixels left, above and above left, the one closest to
// left + above - above left.
unsigned char Paeth(int left, int above, int aboveLeft)
{
    const int p = left + above - aboveLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - above), pc = std::abs(p - aboveLeft);
    if (pa <= pb && pa <= pc)
        return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(pb <= pc ? above : aboveLeft);
}

// Undoes one row's filter in place; above is the row above, already unfiltered (zeros above the
// first row). False for an unknown filter.
bool Unfilter(unsigned filter, unsigned char* row, const unsigned char* above, size_t rowBytes, size_t pixelBytes)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = pixelBytes; i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - pixelBytes]);
        return true;
    case 2:
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < pixelBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + (above[i] >> 1));
        for (size_t i = pixelBytes; i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + ((row[i - pixelBytes] + above[i]) >> 1));
        return true;
    case 4:
        // Left of the first pixel counts as zero, so its predictor is the pixel above.
        for (size_t i = 0; i < pixelBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + above[i]);
        for (size_t i = pixelBytes; i < rowBytes; ++i)
            row[i] = static_cast<unsigned char>(row[i] + Paeth(row[i - pixelBytes], above[i], above[i - pixelBytes]));
        return true;
    default:
        return false;
    }
}

// The row converters in plain C++, written so that the compiler can make vector code of them
// with the baseline instruction set.
#define QF_ROW_LOOP inline __attribute__((always_inline))

// R, G, B bytes to opaque pixels.
QF_ROW_LOOP void OpaqueRowLoop(const unsigned char* __restrict row, QRgb* __restrict out, size_t width)
{
    for (size_t x = 0; x < width; ++x)
        out[x] = 0xff000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
}

// One colour byte times alpha, rounded as qPremultiply rounds it.
QF_ROW_LOOP uint32_t TimesAlpha(uint32_t colour, uint32_t alpha)
{
    const uint32_t product = colour * alpha;
    return (product + (product >> 8) + 0x80) >> 8;
}

// R, G, B, alpha bytes to premultiplied pixels, exactly as qPremultiply makes them.
QF_ROW_LOOP void PremultiplyRowLoop(const unsigned char* __restrict row, QRgb* __restrict out, size_t width)
{
    for (size_t x = 0; x < width; ++x) {
        const uint32_t alpha = row[4 * x + 3];
        out[x] = alpha << 24 | TimesAlpha(row[4 * x], alpha) << 16 | TimesAlpha(row[4 * x + 1], alpha) << 8
                 | TimesAlpha(row[4 * x + 2], alpha);
    }
}

#if defined(__x86_64__)
// With SSSE3, four pixels at a time take one byte shuffle. The choice is made when a row is
// converted, not by the loader, which would make it before a sanitizer's run-time is ready.
bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

__attribute__((target("ssse3"))) void OpaqueRowSsse3(const unsigned char* row, QRgb* out, size_t width)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    size_t x = 0;
    // Each step reads 16 bytes and uses 12: it stops before those reach past the row.
    for (; x + 6 <= width; x += 4) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(rgb, order), opaque));
    }
    OpaqueRowLoop(row + 3 * x, out + x, width - x);
}

// Four pixels that are all opaque only change their byte order; four wholly transparent ones
// become zeros; others are premultiplied one by one.
__attribute__((target("ssse3"))) void PremultiplyRowSsse3(const unsigned char* row, QRgb* out, size_t width)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m128i alphas = _mm_set1_epi32(int(0xff000000u));
    size_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i rgba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
        const __m128i alpha = _mm_and_si128(rgba, alphas);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphas)) == 0xffff)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_shuffle_epi8(rgba, order));
        else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xffff)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_setzero_si128());
        else
            PremultiplyRowLoop(row + 4 * x, out + x, 4);
    }
    PremultiplyRowLoop(row + 4 * x, out + x, width - x);
}
#endif

// One row of unfiltered bytes (R, G, B, and alpha when alpha) into pixels of the pixmap layout.
void ConvertRow(bool alpha, const unsigned char* row, QRgb* out, size_t width)
{
#if defined(__x86_64__)
    if (HasSsse3())
        return alpha ? PremultiplyRowSsse3(row, out, width) : OpaqueRowSsse3(row, out, width);
#endif
    if (alpha)
        PremultiplyRowLoop(row, out, width);
    else
        OpaqueRowLoop(row, out, width);
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A plain PNG (see PngImage.h) into image, in the pixmap layout; false for anything else or
// anything this path finds wrong, which libpng then judges.
bool DecodePlain(const unsigned char* data, size_t size, QImage& image)
{
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    size_t at = 8;
    uint32_t width = 0, height = 0;
    bool alpha = false, header = false, ended = false;
    QByteArray compressed;
    while (!ended) {
        if (size - at < 12)
            return false;
        const uint32_t length = BigEndian32(data + at);
        if (length > size - at - 12)
            return false;
        const unsigned char* type = data + at + 4;
        const unsigned char* body = data + at + 8;
        if (libdeflate_crc32(0, type, length + 4) != BigEndian32(body + length))
            return false;
        if (!header) {
            // IHDR: width, height, bit depth 8, colour type 2 (RGB) or 6 (RGBA), compression 0,
            // filter method 0, no interlacing.
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 || body[8] != 8 || (body[9] != 2 && body[9] != 6)
                || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            width = BigEndian32(body);
            height = BigEndian32(body + 4);
            if (width == 0 || height == 0 || width > 32767 || height > 32767)
                return false;
            alpha = body[9] == 6;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed.append(reinterpret_cast<const char*>(body), qsizetype(length));
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            if (length != 0 || compressed.isEmpty())
                return false;
            ended = true;
        } else {
            return false;
        }
        at += 12 + length;
    }
    const size_t pixelBytes = alpha ? 4 : 3;
    const size_t rowBytes = size_t(width) * pixelBytes;
    const size_t filteredSize = size_t(height) * (rowBytes + 1);
    // Deflate packs at most 1,032 bytes into one: a header that claims more is not believed.
    if (filteredSize / 1032 > size_t(compressed.size()))
        return false;
    // The rows are inflated, unfiltered and converted inside the picture's own memory: the
    // filtered rows take its end, and the pixels are written from its start, never beyond the
    // filtered rows not read yet (a pixel takes 4 bytes, a filtered one 3 or 4 plus a filter byte
    // per row, and the filtered rows are at least as far from the start as the pixels).
    const QImage::Format format = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const size_t pixelsSize = size_t(width) * 4 * height;
    const size_t memorySize = std::max(pixelsSize, filteredSize);
    QImage picture = NewPictureImage(int(width), int(height), format, memorySize);
    if (picture.isNull())
        return false;
    unsigned char* pixels = picture.bits();
    unsigned char* filtered = pixels + (memorySize - filteredSize);
    static thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor)
        return false;
    // A zlib stream: a two-byte header (deflate, no preset dictionary), the deflated rows, and
    // the checksum, which is not checked, as libpng is told not to (see Decode). The rows must
    // come out exactly and end where the checksum begins.
    const auto* stream = reinterpret_cast<const unsigned char*>(compressed.constData());
    const size_t streamSize = size_t(compressed.size());
    if (streamSize < 6 || (stream[0] & 0x0f) != 8 || (stream[0] >> 4) > 7 || (stream[1] & 0x20) != 0
        || (stream[0] * 256 + stream[1]) % 31 != 0)
        return false;
    size_t consumed = 0;
    if (libdeflate_deflate_decompress_ex(decompressor.get(), stream + 2, streamSize - 6, filtered, filteredSize,
                                         &consumed, nullptr)
            != LIBDEFLATE_SUCCESS
        || consumed != streamSize - 6)
        return false;
    const std::vector<unsigned char> zeros(rowBytes);
    const unsigned char* above = zeros.data();
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char* row = filtered + size_t(y) * (rowBytes + 1);
        if (!Unfilter(row[0], row + 1, above, rowBytes, pixelBytes))
            return false;
        above = row + 1;
    }
    // Row by row into the pixmap layout. A row's pixels can reach into its own filtered bytes
    // only near the end of the picture; such a row is read from a copy.
    std::vector<unsigned char> copy;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = filtered + size_t(y) * (rowBytes + 1) + 1;
        auto* out = reinterpret_cast<QRgb*>(pixels + size_t(y) * width * 4);
        if (reinterpret_cast<const unsigned char*>(out + width) > row) {
            copy.assign(row, row + rowBytes);
            row = copy.data();
        }
        ConvertRow(alpha, row, out, width);
    }
    image = std::move(picture);
    return true;
}

// Makes the layout a pixmap takes over as it is (see PngImage.h).
bool ToPixmapLayout(QImage& image)
{
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return !image.isNull();
}

} // namespace

bool DecodePngWithLibpng(QByteArrayView bytes, QImage& image)
{
    Reader reader{reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size())};
    image = QImage();
    if (!Decode(reader, image) || !ToPixmapLayout(image)) {
        image = QImage();
        return false;
    }
    return true;
}

bool DecodePng(QByteArrayView bytes, QImage& image)
{
    image = QImage();
    if (DecodePlain(reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()), image))
        return true;
    return DecodePngWithLibpng(bytes, image);
}
