#include "platform/PngImage.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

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

} // namespace

bool DecodePng(QByteArrayView bytes, QImage& image)
{
    Reader reader{reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size())};
    image = QImage();
    if (!Decode(reader, image)) {
        image = QImage();
        return false;
    }
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return false;
    return true;
}
