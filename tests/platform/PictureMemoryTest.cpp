#include "platform/PictureMemory.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// A picture whose memory is bytes long, every pixel set to a value of its own.
QImage Picture(int width, int height, size_t bytes = 0)
{
    QImage image = NewPictureImage(width, height, QImage::Format_RGB32, bytes);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = QRgb(y * 65536 + x);
    return image;
}

bool Intact(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] != QRgb(y * 65536 + x))
                return false;
    return true;
}

} // namespace

TEST(PictureMemory, GivesImagesOfTheAskedLayoutThatDoNotOverlap)
{
    std::vector<QImage> pictures;
    for (const int width : {1, 3, 64, 700})
        pictures.push_back(Picture(width, 5));
    for (const QImage& picture : pictures) {
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(picture.bytesPerLine(), picture.width() * 4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(picture.constBits()) % 64, 0u);
        EXPECT_TRUE(Intact(picture)) << picture.width();
    }
    for (const auto& [width, height] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {1 << 30, 1 << 30}})
        EXPECT_TRUE(NewPictureImage(width, height, QImage::Format_RGB32, 0).isNull()) << width << "x" << height;
}

TEST(PictureMemory, ABlockGoesWithItsLastPictureOnceNoneCanGoInto)
{
    // A picture of a whole block always opens a block of its own.
    std::optional<QImage> first = Picture(512, 1024);
    const size_t blocks = PictureMemoryBlocks();
    std::optional<QImage> second = Picture(512, 1024);
    EXPECT_EQ(PictureMemoryBlocks(), blocks + 1);
    first.reset();
    EXPECT_EQ(PictureMemoryBlocks(), blocks);

    // The block the next picture goes into stays while it takes pictures, also when empty.
    std::optional<QImage> small = Picture(16, 16);
    EXPECT_EQ(PictureMemoryBlocks(), blocks + 1);
    second.reset();
    EXPECT_EQ(PictureMemoryBlocks(), blocks);
    small.reset();
    EXPECT_EQ(PictureMemoryBlocks(), blocks);

    // A picture larger than a block: a block of its size, which the empty one makes way for. A
    // pixmap made from the picture holds its memory on.
    std::optional<QImage> large = Picture(1000, 1500, 7 * kMiB);
    EXPECT_EQ(PictureMemoryBlocks(), blocks);
    EXPECT_TRUE(Intact(*large));
    const QPixmap pixmap = QPixmap::fromImage(*large);
    large.reset();
    EXPECT_EQ(PictureMemoryBlocks(), blocks);
    EXPECT_TRUE(Intact(pixmap.toImage()));
}

TEST(PictureMemory, ThreadsTakeAndGiveBackAtOnce)
{
    const size_t before = PictureMemoryBlocks();
    std::vector<std::thread> threads;
    std::vector<int> broken(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &broken] {
            std::vector<QImage> kept;
            for (int i = 0; i < 60; ++i) {
                kept.push_back(Picture(40 + 97 * ((i + t) % 7), 30 + i % 5 * 40));
                if (i % 3 == 2)
                    kept.erase(kept.begin());
            }
            for (const QImage& picture : kept)
                broken[size_t(t)] += Intact(picture) ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken, std::vector<int>(4, 0));
    // Only the block that takes the next picture may be left.
    EXPECT_LE(PictureMemoryBlocks(), before + 1);
}
