#pragma once
// Pixel memory for decoded pictures, carved from blocks of 2 MiB that the system may back with
// one large page each.
//
// Fresh memory is faulted in one 4 KiB page at a time, at its first touch; on virtual machines a
// fault costs several microseconds, and the skin's pictures take some megabytes, so at start-up
// their pages cost more than decoding them. A block advised for transparent huge pages comes in
// with one fault. Where the system gives no large pages, the blocks are ordinary memory.
//
// A block is unmapped once every picture carved from it is gone and no new picture goes into it.
#include <QImage>

#include <cstddef>

// An image of width x height in format (32 bits per pixel, rows of 4 x width bytes), whose
// pixel memory is at least bytes long (never less than the image itself) and not cleared: the
// caller may use the memory past the image, and the image itself, as room to work in until it
// writes the pixels. A null image when the memory cannot be had. Any thread.
QImage NewPictureImage(int width, int height, QImage::Format format, size_t bytes);

// How many blocks are mapped now (for tests).
size_t PictureMemoryBlocks();
