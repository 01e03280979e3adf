#include "archive_builder.h"

#include "printfile/archivemember.h"
#include "printfile/filesafety.h"
#include "printfile/gcodeheader.h"
#include "printfile/layercodingpool.h"
#include "printfile/printermodels.h"

#include "contour/slicegeometry.h"

#include <QBuffer>
#include <QtEndian>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include <sched.h>
#include <zlib.h>

namespace {

QMap<QString, QString> parse(const QByteArray& text, bool* complete = nullptr, qint64 maxBytes = 1 << 20)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    QMap<QString, QString> header;
    const bool ok = ReadGcodeHeader(buffer, header, maxBytes);
    if (complete)
        *complete = ok;
    return header;
}

TEST(GcodeHeader, ParsesKeyValueLinesUpToTheFirstOther)
{
    const struct {
        const char* name;
        QByteArray text;
        QMap<QString, QString> header;
    } cases[] = {
        {"CR is no part of a value", ";layerHeight:0.05\r\n;totalLayer:3\r\nG21\r\n",
         {{"layerHeight", "0.05"}, {"totalLayer", "3"}}},
        {"up to the second colon", ";a:b:c\n", {{"a", "b"}}},
        {"empty value", ";a::c\n", {{"a", ""}}},
        {"ends at a line without colon", ";x:1\nG21\n;y:2\n", {{"x", "1"}}},
        {"first line without colon", "G21\n;x:1\n", {}},
        {"later key wins, last line unterminated", ";k:1\n;k:2\n;end:42", {{"k", "2"}, {"end", "42"}}},
        {"a line stops at NUL", QByteArray(";k:ab\0cd\n;m:1\n", 14), {{"k", "ab"}, {"m", "1"}}},
    };
    for (const auto& c : cases) {
        bool complete = false;
        EXPECT_EQ(parse(c.text, &complete), c.header) << c.name;
        EXPECT_TRUE(complete) << c.name;
    }
    // An endless header, or an endless line, is refused.
    QByteArray endless;
    for (int i = 0; i < 1000; ++i)
        endless += ";key" + QByteArray::number(i) + ":value\n";
    for (const QByteArray& text : {endless, QByteArray(10000, 'x') + ":1\n"}) {
        bool complete = true;
        parse(text, &complete, 4096);
        EXPECT_FALSE(complete);
    }
}

TEST(GcodeHeader, NumbersAreRangeChecked)
{
    const auto h = parse(";n:12\n;big:99999999999\n;word:ten\n;h:0.05\n;nan:nan\n");
    int n = 0;
    EXPECT_TRUE(GcodeHeaderInt(h, "n", 0, 100, n));
    EXPECT_EQ(n, 12);
    for (const char* key : {"big", "word", "absent"})
        EXPECT_FALSE(GcodeHeaderInt(h, key, 0, 100000, n)) << key;
    EXPECT_FALSE(GcodeHeaderInt(h, "n", 13, 100, n));
    double mm = 0;
    EXPECT_TRUE(GcodeHeaderReal(h, "h", 0.01, 0.1, mm));
    EXPECT_DOUBLE_EQ(mm, 0.05);
    EXPECT_FALSE(GcodeHeaderReal(h, "nan", 0, 1, mm));
}

// Bytes in flight are counted by the pool itself and reported to a hook:
// the bound is checked by counting, whatever the machine's speed.
TEST(LayerCodingBudget, DecodedBytesInFlightStayWithinTheBudget)
{
    QVector<QByteArray> members;
    for (int i = 0; i < 16; ++i) {
        QImage image(256, 128, QImage::Format_RGBA64);
        image.fill(QColor(255, 255, 255, 40 * (i % 6)));
        members << PngBytes(image);
    }
    const qint64 cost = LayerCodingPool::estimateLayerBytes(1, members[0], LayerCodingPool::Settings());
    QImage decoded;
    QString error;
    ASSERT_TRUE(DecodeArchiveImage(members[0], decoded, error));
    EXPECT_GE(cost, decoded.sizeInBytes() + 256 * 128 * 2) << "the estimate covers the 16-bit pixels";

    // Budget and the peak it allows; the last is bounded by the window of 8.
    const std::pair<qint64, qint64> cases[] = {{cost * 5 / 2, cost * 2}, {cost / 2, cost}, {cost * 100, cost * 8}};
    for (auto [budget, allowed] : cases) {
        std::atomic<qint64> peak{0};
        LayerCodingPool::Settings settings;
        settings.byteBudget = budget;
        settings.inFlightObserver = [&](qint64 bytes) { RaisePeak(peak, bytes); };
        {
            LayerCodingPool pool(settings, 6, 8);
            int submitted = 0, taken = 0;
            for (const QByteArray& m : members) {
                if (pool.isFull()) {
                    EXPECT_EQ(pool.takeNext().layer, ++taken);
                }
                pool.submit(++submitted, m);
            }
            while (pool.hasPending()) {
                const LayerCodingPool::Result r = pool.takeNext();
                EXPECT_EQ(r.layer, ++taken);
                EXPECT_TRUE(r.ok) << r.error.toStdString();
            }
            EXPECT_EQ(pool.peakBytesInFlight(), peak.load());
        }
        EXPECT_GE(peak.load(), cost) << "budget " << budget;
        EXPECT_LE(peak.load(), allowed) << "budget " << budget;
    }
}

// Slice, re-save and conversion count the layers a printer holds alike: a
// plate exactly as tall as the printer is sliced into as many layers as the
// build height holds, and a file of that many layers is taken again; one
// more is not. The thicknesses are the slice panel's (10 to 100 um in steps
// of 5), the heights those of the printers.
// A PNG of `width` x `height` pixels of colour type `colorType` at `depth`
// bits, interlaced or not, written by hand (Qt writes no interlaced PNG):
// every row of every pass with filter 0, its samples set to a pattern, and
// `extra` bytes of zeros packed after the last row.
QByteArray HandMadePng(int width, int height, int colorType, int depth, bool interlaced, int extra = 0)
{
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    QByteArray raw;
    const auto rows = [&](int w, int h) {
        if (w <= 0 || h <= 0)
            return;
        const int rowBytes = (w * channels * depth + 7) / 8;
        for (int y = 0; y < h; ++y) {
            raw.append('\0');
            for (int i = 0; i < rowBytes; ++i)
                raw.append(char(colorType == 3 ? 0 : (i * 37 + y * 11) & 0xFF));
        }
    };
    ForEachPngPass(width, height, interlaced, rows);
    raw.append(QByteArray(extra, '\0'));
    QByteArray packed(int(compressBound(uLong(raw.size()))), '\0');
    uLongf size = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    packed.resize(int(size));
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) { png += PngChunk(type, data); };
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), reinterpret_cast<uchar*>(ihdr.data()));
    qToBigEndian<quint32>(quint32(height), reinterpret_cast<uchar*>(ihdr.data()) + 4);
    ihdr[8] = char(depth);
    ihdr[9] = char(colorType);
    ihdr[12] = interlaced ? 1 : 0;
    chunk("IHDR", ihdr);
    if (colorType == 3)
        chunk("PLTE", QByteArray(3 * (1 << depth), '\x7f'));
    chunk("IDAT", packed);
    chunk("IEND", QByteArray());
    return png;
}

// Image data that end with the rows decode, of every colour type, depth and
// size, interlaced or not (passes left empty by a small image included);
// one byte more is refused, naming what the rows take.
TEST(PngImageData, EndingWithTheRowsDecodesAndOneByteMoreIsRefused)
{
    const std::pair<int, int> kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                         {3, 2}, {3, 4},  {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const QSize sizes[] = {{1, 1}, {2, 3}, {3, 5}, {5, 1}, {7, 9}, {9, 7}, {17, 13}, {33, 2}};
    for (const auto& [colorType, depth] : kinds)
        for (const QSize& size : sizes)
            for (const bool interlaced : {false, true}) {
                SCOPED_TRACE(QString("type %1, %2 bits, %3 x %4%5")
                                 .arg(colorType)
                                 .arg(depth)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(interlaced ? ", interlaced" : "")
                                 .toStdString());
                const QByteArray png = HandMadePng(size.width(), size.height(), colorType, depth, interlaced);
                PngHeader header;
                QString error;
                ASSERT_TRUE(ReadPngHeader(png, header, error)) << error.toStdString();
                EXPECT_EQ(header.interlaced, interlaced);
                QImage image;
                EXPECT_TRUE(DecodeArchiveImage(png, image, error)) << error.toStdString();
                EXPECT_EQ(image.size(), size);

                const QByteArray longer = HandMadePng(size.width(), size.height(), colorType, depth, interlaced, 1);
                EXPECT_FALSE(DecodeArchiveImage(longer, image, error));
                EXPECT_EQ(error, QString("its image data unpack to more than the %1 bytes of its %2 x %3 pixels")
                                     .arg(PngImageDataBytes(header))
                                     .arg(size.width())
                                     .arg(size.height()));
                EXPECT_TRUE(image.isNull());
            }
    // A picture of Qt's own writing, as the archives hold them.
    QImage layer(1440, 2560, QImage::Format_Grayscale8);
    layer.fill(0);
    QImage image;
    QString error;
    EXPECT_TRUE(DecodeArchiveImage(PngBytes(layer), image, error)) << error.toStdString();
}

TEST(PrintHeight, AFileOfAsManyLayersAsSliceMakesFits)
{
    for (const double height : {140.0, 150.0, 170.0, 190.0}) {
        for (int step = 2; step <= 20; ++step) {
            const float thickness = float(step * 0.005);
            SCOPED_TRACE(QString("%1 mm at %2 mm").arg(height).arg(double(thickness)).toStdString());
            const qint64 held = contour::LayerPlanes::CountBelow(thickness, height);
            EXPECT_EQ(held, contour::LayerPlanes::Heights(thickness, float(height), 0).size());
            EXPECT_EQ(PrinterModels::PrintHeightProblem(held, thickness, height, "P"), "");
            EXPECT_TRUE(PrinterModels::PrintHeightProblem(held + 1, thickness, height, "P")
                            .startsWith("Too tall to print! its " + QString::number(held + 1) + " layers"));
            // The last layer's middle lies below the top, its top at most half a layer above it.
            EXPECT_GT(double(held) * double(thickness), height - double(thickness));
            EXPECT_LT(double(held) * double(thickness), height + double(thickness) / 2 + 1e-6);
        }
    }
    // Files the program wrote for the printer and once refused.
    const struct { float thickness; double height; qint64 layers; } written[] = {
        {0.03f, 170, 5667}, {0.045f, 170, 3778}, {0.035f, 150, 4286}, {0.035f, 190, 5429}};
    for (const auto& w : written)
        EXPECT_EQ(PrinterModels::PrintHeightProblem(w.layers, w.thickness, w.height, "P"), "") << w.layers;
    // Nothing holds a layer that no printer takes, nor a height that is no number.
    EXPECT_EQ(contour::LayerPlanes::CountBelow(0.0f, 170), 0);
    EXPECT_EQ(contour::LayerPlanes::CountBelow(0.0005f, 170), 0);
    EXPECT_EQ(contour::LayerPlanes::CountBelow(0.05f, std::nan("")), 0);
    EXPECT_EQ(contour::LayerPlanes::CountBelow(0.05f, -1), 0);
    EXPECT_EQ(contour::LayerPlanes::CountBelow(std::numeric_limits<float>::quiet_NaN(), 170), 0);
    EXPECT_FALSE(PrinterModels::PrintHeightProblem(1, 0.05f, std::nan(""), "P").isEmpty());
    EXPECT_FALSE(PrinterModels::PrintHeightProblem(1, 0.05f, 0, "P").isEmpty());
}

TEST(UsableCores, FollowTheProcessAffinityNotTheMachine)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableCoreCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(UsableCoreCount(), CPU_COUNT(&saved));
}

TEST(FileErrors, AFullDeviceIsSaidInWords)
{
    QFile full("/dev/full");
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_LT(full.write(QByteArray(4096, 'x')), 4096);
    EXPECT_EQ(FileErrorSentence(full.error()), "No space left on the device");
}

} // namespace
