/*
 * Checks the run-length coder against hand-worked codes and its refusal of bad input. It also
 * checks the pixel count read back from a code, and that pixels handed to RunLengthCoder in
 * pieces, with black runs given as counts, code to the same bytes as the whole image. A last test
 * checks the RGB565 packing.
 */
#include "printfile/runlength.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <random>

namespace {

QImage greyImage(int w, int h, const QVector<uint8_t>& values)
{
    // Filled row by row from a row-major vector, so values must hold w*h entries.
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = values[y * w + x];
    return image;
}

// Rows share one output vector: a code that kept leftovers of a longer one shows.
TEST(RunLength, KnownCodes)
{
    QImage frame(2560, 1440, QImage::Format_Grayscale8);
    frame.fill(0);
    // At 4 bits each byte is a level nibble over one hex digit of the count. 2560*1440 = 0x384000
    // gives the digits 3,8,4,0,0,0, and 300 = 0x12C gives 01 02 0C. In the two-row case 0x03 masks
    // to level 0, so the pixels code as 2 black, 5 white and 1 black across the row break.
    const struct { const char* name; QImage image; QByteArray code; } cases[] = {
        {"black projector frame", frame, QByteArray("\x03\x08\x04\x00\x00\x00", 6)},
        {"worked example, two rows", greyImage(4, 2, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}),
         QByteArray("\x02\xF5\x01", 3)},
        {"16 white: two digits", greyImage(16, 1, QVector<uint8_t>(16, 0xFF)), QByteArray("\xF1\xF0", 2)},
        {"300 black", greyImage(100, 3, QVector<uint8_t>(300, 0x00)), QByteArray("\x01\x02\x0C", 3)},
    };
    QVector<unsigned char> out;
    for (const auto& c : cases) {
        ASSERT_TRUE(EncodeRunLength(c.image, 4, out)) << c.name;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.constData()), out.size()), c.code) << c.name;
    }
}

TEST(RunLength, RejectsInvalidInput)
{
    // Starts non-empty, so the first check sees a refused image clear the output.
    QVector<unsigned char> out{1, 2, 3};
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(0);
    EXPECT_FALSE(EncodeRunLength(QImage(4, 4, QImage::Format_RGB32), 4, out));
    EXPECT_TRUE(out.isEmpty());
    // Depth 0 leaves no level bits, depth 8 leaves no digit bits, and a null image has no pixels.
    EXPECT_FALSE(EncodeRunLength(grey, 0, out) || EncodeRunLength(grey, 8, out) || EncodeRunLength(QImage(), 4, out));
}

// The pixels a code covers, from hand-made codes and from coded images of
// every depth; the count stops just past its limit.
TEST(RunLength, PixelCount)
{
    // At 4 bits, 03 F1 08 counts 3+1+8 and 7B F1 counts 11 at level 0x70 plus 1. 0F 0F counts
    // 0xFF. Seventeen 0F bytes pass the limit of 1000, so the count comes back as 1001.
    const struct { QByteArray code; int bits; quint64 limit, pixels; } cases[] = {
        {QByteArray("\x03\xF1\x08", 3), 4, 100, 12},
        {QByteArray("\x7B\xF1", 2), 4, 100, 12},
        {QByteArray("\x0F\x0F", 2), 4, 1000, 255}, // one run of two digits
        {QByteArray(), 4, 10, 0},
        {QByteArray("\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F\x0F", 17), 4, 1000,
         1001}, // a run far past the limit
        {QByteArray("\x03", 1), 0, 100, 0}, // no such depth
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunLengthPixelCount(reinterpret_cast<const uchar*>(c.code.constData()), c.code.size(), c.bits, c.limit),
                  c.pixels)
            << c.code.toHex().constData();
    // A fixed seed repeats the images on every run. Every fifth column is forced black, so level-0
    // runs lie among the others.
    quint32 seed = 7;
    for (int bits = 1; bits <= 7; ++bits) {
        QImage img(37, 23, QImage::Format_Grayscale8);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.scanLine(y)[x] = uchar((seed = seed * 1103515245u + 12345u) >> 24) & (x % 5 ? 0xFF : 0);
        QVector<unsigned char> code;
        ASSERT_TRUE(EncodeRunLength(img, bits, code));
        EXPECT_EQ(RunLengthPixelCount(code.constData(), code.size(), bits, 1u << 20), quint64(37 * 23)) << bits;
    }
}

// Pixels handed on in pieces of any length, black runs among them, code as
// the whole image does: runs go on across pieces and rows.
TEST(RunLength, PixelsCodedAsTheyComeCodeAsTheImage)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        const int width = 1 + int(random() % 90), height = 1 + int(random() % 6), bits = 1 + int(random() % 7);
        QImage image(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar value = 0;
            for (int x = 0; x < width; ++x) {
                if (random() % 9 == 0) // runs of every length
                    value = random() % 3 == 0 ? 0 : uchar(random());
                image.scanLine(y)[x] = value;
            }
        }
        QVector<unsigned char> whole, pieces;
        ASSERT_TRUE(EncodeRunLength(image, bits, whole));
        RunLengthCoder coder(bits, pieces);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width;) {
                // Pieces are 0 to 39 pixels long; a piece of 0 leaves x in place and hands on
                // nothing.
                const int n = std::min(width - x, int(random() % 40));
                const uchar* from = image.constScanLine(y) + x;
                // Half of the all-black pieces go as a count through addBlack, and the code must
                // come out the same either way.
                if (n > 0 && std::all_of(from, from + n, [](uchar v) { return v == 0; }) && random() % 2)
                    coder.addBlack(quint64(n));
                else
                    coder.addPixels(from, n);
                x += n;
            }
        }
        coder.finish();
        ASSERT_EQ(pieces, whole) << "trial " << trial;
    }
}

TEST(Rgb565, DropsAlphaAndLowBits)
{
    EXPECT_EQ(Rgb565(0xFF00FF00u), 0x07E0);
    // Keeps the top 5, 6 and 5 bits of red, green and blue and ignores alpha, so 0xFF00FF00 packs
    // to 0x07E0.
    EXPECT_EQ(Rgb565(0x80123456u), ((0x12 >> 3) << 11) | ((0x34 >> 2) << 5) | (0x56 >> 3));
}

} // namespace
