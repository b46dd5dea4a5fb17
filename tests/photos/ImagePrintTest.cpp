// The fingerprint's two renderings: the difference hash's bit layout and the colour grid.
#include "ImagePrint.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage greyImage(int width, int height, const QList<int> &values)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(values.value(y * width + x, 0));
    return image;
}

} // namespace

TEST(ImagePrintTest, RowZeroExample)
{
    // Row 0 reads 10, 20, 15, 15, 30, 25, 25, 40, 35: bits 1, 4 and 7.
    QList<int> values{10, 20, 15, 15, 30, 25, 25, 40, 35};
    values.resize(72, 0);
    const auto hash = ImagePrints::differenceHash(greyImage(9, 8, values));
    ASSERT_TRUE(hash);
    EXPECT_EQ(*hash, 0x92u);
}

TEST(ImagePrintTest, RowsFromTheTop)
{
    QList<int> values(72, 0);
    values[9 * 7 + 0] = 200; // bottom row, first column brighter than the second
    const auto hash = ImagePrints::differenceHash(greyImage(9, 8, values));
    ASSERT_TRUE(hash);
    EXPECT_EQ(*hash, quint64(1) << 56);
}

TEST(ImagePrintTest, StretchedWhateverTheProportions)
{
    // A picture twice as large in each direction gives the same hash as its 9 × 8 original.
    QList<int> values;
    for (int k = 0; k < 72; ++k)
        values.append((k * 37) % 251);
    const QImage small = greyImage(9, 8, values);
    const QImage large = small.scaled(18, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(ImagePrints::differenceHash(small), ImagePrints::differenceHash(large));
    // A wide picture is squeezed, not cropped: a bright right half shows in every row.
    QImage wide(90, 8, QImage::Format_RGB32);
    wide.fill(Qt::black);
    QPainter(&wide).fillRect(45, 0, 45, 8, Qt::white);
    const auto hash = ImagePrints::differenceHash(wide);
    ASSERT_TRUE(hash);
    EXPECT_EQ(*hash, 0u); // rising left to right: no bit set
}

TEST(ImagePrintTest, ColourGridInBufferOrder)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    image.setPixel(1, 1, qRgb(51, 102, 153));
    const auto colors = ImagePrints::colorGrid(image);
    ASSERT_TRUE(colors);
    const QList<float> expected{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.2f, 0.4f, 0.6f};
    ASSERT_EQ(colors->size(), 12);
    for (int k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ((*colors)[k], expected[k]) << k;
}

TEST(ImagePrintTest, TransparencyOverBlack)
{
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(qRgba(255, 255, 255, 0));
    EXPECT_EQ(ImagePrints::colorGrid(clear), QList<float>(12, 0.0f));
    QImage half(4, 4, QImage::Format_ARGB32);
    half.fill(qRgba(255, 0, 0, 128));
    const auto colors = ImagePrints::colorGrid(half);
    ASSERT_TRUE(colors);
    EXPECT_FLOAT_EQ((*colors)[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ((*colors)[1], 0.0f);
}

TEST(ImagePrintTest, EmptyImageGivesNothing)
{
    EXPECT_FALSE(ImagePrints::differenceHash(QImage()));
    EXPECT_FALSE(ImagePrints::colorGrid(QImage()));
}
