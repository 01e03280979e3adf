// Archive pictures are decoded as their image data are unpacked, once: every
// kind of PNG comes out as Qt's reader makes it of the whole data, the
// process unpacks no more than the picture's rows, and damaged data are left
// to the reader without a second pass past the rows.
#include "archive_builder.h"

#include "printfile/archivemember.h"
#include "printfile/pngrows.h"

#include <QBuffer>
#include <QColorSpace>
#include <QtEndian>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <atomic>
#include <initializer_list>
#include <functional>
#include <random>

// Every byte zlib unpacks in this process, by whichever caller: this
// program, or the PNG reader inside Qt.
namespace {
std::atomic<long long> g_unpacked{0};
}

extern "C" int inflate(z_streamp strm, int flush)
{
    using Inflate = int (*)(z_streamp, int);
    static const Inflate real = reinterpret_cast<Inflate>(dlsym(RTLD_NEXT, "inflate"));
    const uInt room = strm->avail_out;
    const int rc = real(strm, flush);
    g_unpacked += room - strm->avail_out;
    return rc;
}

namespace {

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray Be16(int v) { return Bytes({v >> 8, v}); }
QByteArray Be32(quint32 v) { return Be16(int(v >> 16)) + Be16(int(v & 0xffff)); }

QByteArray Zlib(const QByteArray& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), 6);
    packed.resize(int(size));
    return packed;
}

int ChannelsOf(int colorType) { return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1; }

// A picture's rows as its image data hold them: random samples (palette
// indices past the palette too), each row filtered with a filter type taken
// in turn, so that every type meets every kind of pixel.
QByteArray FilteredRows(int width, int height, int colorType, int depth, bool interlaced, std::mt19937& random)
{
    const int bits = ChannelsOf(colorType) * depth;
    const int step = std::max(1, bits / 8);
    QByteArray out;
    int filter = int(random() % 5);
    auto pass = [&](int w, int h) {
        if (w <= 0 || h <= 0)
            return;
        const int rowBytes = (w * bits + 7) / 8;
        QByteArray above(rowBytes, '\0');
        for (int y = 0; y < h; ++y) {
            QByteArray raw(rowBytes, '\0');
            for (int x = 0; x < w; ++x) {
                if (colorType == 3 || depth < 8) {
                    const int v = int(random() % (1u << depth));
                    const int at = x * depth;
                    raw[at / 8] = char(uchar(raw[at / 8]) | v << (8 - depth - at % 8));
                } else {
                    for (int b = 0; b < bits / 8; ++b)
                        raw[x * (bits / 8) + b] = char(random() % 4 == 0 ? 0 : random());
                }
            }
            out.append(char(filter));
            for (int i = 0; i < rowBytes; ++i) {
                const int a = i >= step ? uchar(raw[i - step]) : 0, b = uchar(above[i]),
                          c = i >= step ? uchar(above[i - step]) : 0;
                int predicted = 0;
                switch (filter) {
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default: break;
                }
                out.append(char(uchar(raw[i]) - predicted));
            }
            above = raw;
            filter = (filter + 1) % 5;
        }
    };
    ForEachPngPass(width, height, interlaced, pass);
    return out;
}

struct Picture {
    int width = 13, height = 7, colorType = 0, depth = 8;
    bool interlaced = false;
    bool transparency = false;
    QByteArray before; // chunks between the header (and palette) and the image data
    unsigned seed = 1;
};

QByteArray HandWritten(const Picture& p)
{
    std::mt19937 random(p.seed);
    // One colour short of the indices, so that some lie past it (the
    // reader sets them to 0).
    const int paletteSize = p.colorType == 3 ? std::min((1 << p.depth) - 1, 200) : 0;
    QByteArray ihdr = Be32(quint32(p.width)) + Be32(quint32(p.height));
    ihdr += Bytes({p.depth, p.colorType, 0, 0, p.interlaced ? 1 : 0});
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr);
    if (p.colorType == 3) {
        QByteArray palette;
        for (int i = 0; i < 3 * paletteSize; ++i)
            palette.append(char(random()));
        png += PngChunk("PLTE", palette);
    }
    if (p.transparency) {
        const int top = (1 << p.depth) - 1;
        if (p.colorType == 0)
            png += PngChunk("tRNS", Be16(top / 3));
        else if (p.colorType == 2)
            png += PngChunk("tRNS", Be16(0) + Be16(0) + Be16(0)); // black, which the rows hold often
        else if (p.colorType == 3)
            png += PngChunk("tRNS", Bytes({0, 0x80, 0xff, 0x20}));
    }
    png += p.before;
    png += PngChunk("IDAT", Zlib(FilteredRows(p.width, p.height, p.colorType, p.depth, p.interlaced, random)));
    return png + PngChunk("IEND", QByteArray());
}

QImage ReadByQt(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image;
}

// The picture decoded as it is unpacked; null, and a failure, when it is not.
QImage DecodedHere(const QByteArray& png)
{
    PngHeader header;
    QString error;
    if (!ReadPngHeader(png, header, error)) {
        ADD_FAILURE() << error.toStdString();
        return QImage();
    }
    QImage image;
    EXPECT_EQ(DecodePngRows(png, header, image), PngRows::Decoded);
    return image;
}

std::string Describe(const Picture& p)
{
    return QString("type %1, %2 bits, %3 x %4%5%6")
        .arg(p.colorType)
        .arg(p.depth)
        .arg(p.width)
        .arg(p.height)
        .arg(p.interlaced ? ", interlaced" : "")
        .arg(p.transparency ? ", transparent key" : "")
        .toStdString();
}

// The same image as Qt's reader makes: format, pixels (through the colour
// table), colour space, resolution and offset.
void ExpectSameImage(const QImage& image, const QImage& whole)
{
    ASSERT_FALSE(whole.isNull());
    EXPECT_EQ(image.format(), whole.format());
    EXPECT_EQ(image.size(), whole.size());
    EXPECT_TRUE(image == whole);
    EXPECT_TRUE(image.colorTable() == whole.colorTable());
    EXPECT_TRUE(image.colorSpace() == whole.colorSpace());
    EXPECT_EQ(image.dotsPerMeterX(), whole.dotsPerMeterX());
    EXPECT_EQ(image.dotsPerMeterY(), whole.dotsPerMeterY());
    EXPECT_EQ(image.offset(), whole.offset());
}

// 16-bit colour with a transparent key as it is meant: Qt's reader hands
// such rows on without their alpha (six bytes a pixel into eight, the rest
// of each row left as the memory held it), so the pixels are those it reads
// without the key, clear where they match it.
QImage KeyedColour16(Picture p)
{
    p.transparency = false;
    const QImage plain = ReadByQt(HandWritten(p));
    if (plain.format() != QImage::Format_RGBX64)
        return QImage();
    QImage keyed = plain.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if (line[x].red() == 0 && line[x].green() == 0 && line[x].blue() == 0) // the key HandWritten sets
                line[x].setAlpha(0);
    }
    return keyed;
}

} // namespace

// Every colour type and depth, with and without a transparent key,
// interlaced or not, of sizes whose rows end inside a byte and whose passes
// are empty: decoded here, as Qt's reader decodes them (16-bit colour with
// a transparent key as it is meant, see KeyedColour16).
TEST(PngRows, EveryKindDecodesAsThePngReaderDecodesIt)
{
    const std::pair<int, int> kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                         {3, 2}, {3, 4},  {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const QSize sizes[] = {{1, 1}, {3, 2}, {13, 7}, {17, 9}, {33, 4}, {5, 11}};
    unsigned seed = 7;
    for (const auto& [colorType, depth] : kinds)
        for (const bool transparency : {false, true}) {
            if (transparency && (colorType == 4 || colorType == 6))
                continue; // alpha of their own
            for (const bool interlaced : {false, true})
                for (const QSize& size : sizes) {
                    Picture p;
                    p.width = size.width();
                    p.height = size.height();
                    p.colorType = colorType;
                    p.depth = depth;
                    p.interlaced = interlaced;
                    p.transparency = transparency;
                    p.seed = ++seed;
                    SCOPED_TRACE(Describe(p));
                    const QByteArray png = HandWritten(p);
                    const QImage image = DecodedHere(png);
                    ExpectSameImage(image, colorType == 2 && depth == 16 && transparency ? KeyedColour16(p)
                                                                                         : ReadByQt(png));
                    QImage archived;
                    QString error;
                    ASSERT_TRUE(DecodeArchiveImage(png, archived, error)) << error.toStdString();
                    EXPECT_TRUE(archived == image);
                }
        }
}

// The chunks Qt keeps with an image reach it as they reach the reader: the
// colour space from a profile, gamma, chromaticities or the sRGB intent,
// the resolution and the offset, on grey and colour pictures, and a
// picture of Qt's own writing.
TEST(PngRows, ColourSpaceResolutionAndOffsetAreTheReaders)
{
    QImage linear(21, 9, QImage::Format_RGB32);
    linear.fill(QColor(40, 120, 200));
    linear.setColorSpace(QColorSpace::SRgbLinear);
    QByteArray profile;
    {
        QBuffer buffer(&profile);
        buffer.open(QIODevice::WriteOnly);
        linear.save(&buffer, "PNG");
    }
    const QByteArray chromaticities = PngChunk("cHRM", Be32(31270) + Be32(32900) + Be32(64000) + Be32(33000) + Be32(30000) +
                                                        Be32(60000) + Be32(15000) + Be32(6000));
    const struct { const char* name; QByteArray chunks; } extras[] = {
        {"gamma 1.0", PngChunk("gAMA", Be32(100000))},
        {"gamma 2.2", PngChunk("gAMA", Be32(45455))},
        {"the sRGB intent", PngChunk("sRGB", QByteArray(1, '\0'))},
        {"gamma and chromaticities", PngChunk("gAMA", Be32(45455)) + chromaticities},
        {"resolution and offset", PngChunk("pHYs", Be32(11811) + Be32(5000) + QByteArray(1, '\1')) +
                                      PngChunk("oFFs", Be32(3) + Be32(quint32(-4)) + QByteArray(1, '\0'))},
        {"significant bits and background", PngChunk("sBIT", QByteArray(1, '\5'))},
    };
    for (const auto& e : extras)
        for (const int colorType : {0, 2}) {
            Picture p;
            p.colorType = colorType;
            p.before = e.chunks;
            if (QByteArray(e.name).startsWith("significant") && colorType == 2)
                p.before = PngChunk("sBIT", QByteArray(3, '\5')) + PngChunk("bKGD", Be16(1) + Be16(2) + Be16(3));
            SCOPED_TRACE(std::string(e.name) + ", " + Describe(p));
            const QByteArray png = HandWritten(p);
            const QImage image = DecodedHere(png);
            ExpectSameImage(image, ReadByQt(png));
            // Grey levels follow the colour space.
            EXPECT_TRUE(image.convertToFormat(QImage::Format_Grayscale8) ==
                        ReadByQt(png).convertToFormat(QImage::Format_Grayscale8));
        }
    PngHeader header;
    QString error;
    ASSERT_TRUE(ReadPngHeader(profile, header, error)) << error.toStdString();
    ASSERT_GT(header.profileBytes, 0);
    ExpectSameImage(DecodedHere(profile), ReadByQt(profile));
}

// The process unpacks a picture's rows once: what zlib hands out, to this
// program and to Qt's reader together, is the rows and the few bytes of the
// one-pixel probe, for a layer of Qt's writing as the archives hold them and
// for every kind; image data that run on stop one byte past the rows.
TEST(PngRows, EachPictureIsUnpackedOnce)
{
    QImage layer = PatternLayer(1440, 2560, 3);
    std::vector<std::pair<std::string, QByteArray>> pictures = {{"a layer of Qt's writing", PngBytes(layer)}};
    const std::pair<int, int> kinds[] = {{0, 1}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 4}, {3, 8}, {4, 8}, {6, 16}};
    for (const auto& [colorType, depth] : kinds)
        for (const bool interlaced : {false, true}) {
            Picture p;
            p.width = 301;
            p.height = 97;
            p.colorType = colorType;
            p.depth = depth;
            p.interlaced = interlaced;
            pictures.push_back({Describe(p), HandWritten(p)});
        }
    for (const auto& [name, png] : pictures) {
        SCOPED_TRACE(name);
        PngHeader header;
        QString error;
        ASSERT_TRUE(ReadPngHeader(png, header, error)) << error.toStdString();
        const long long rows = PngImageDataBytes(header);
        const long long before = g_unpacked.load();
        QImage image;
        ASSERT_TRUE(DecodeArchiveImage(png, image, error)) << error.toStdString();
        const long long unpacked = g_unpacked.load() - before;
        EXPECT_GE(unpacked, rows);
        EXPECT_LE(unpacked, rows + 16) << "unpacked " << unpacked << " bytes for " << rows << " bytes of rows";
    }
    // Data running on past the rows: refused one byte past them.
    std::mt19937 random(5);
    const QByteArray raw = FilteredRows(500, 300, 0, 8, false, random);
    const QByteArray runsOn = QByteArray("\x89PNG\r\n\x1a\n", 8) +
                              PngChunk("IHDR", Be32(500) + Be32(300) + Bytes({8, 0, 0, 0, 0})) +
                              PngChunk("IDAT", Zlib(raw + QByteArray(50 << 20, '\0'))) + PngChunk("IEND", QByteArray());
    const long long before = g_unpacked.load();
    QImage image;
    QString error;
    EXPECT_FALSE(DecodeArchiveImage(runsOn, image, error));
    EXPECT_EQ(error, "its image data unpack to more than the 150300 bytes of its 500 x 300 pixels");
    EXPECT_TRUE(image.isNull());
    EXPECT_LE(g_unpacked.load() - before, 150300 + 1 + 16);
}

// Data the decoder here does not take are the reader's, as they were before
// it: a damaged checksum, an unknown filter type, data cut short or going
// on after the stream's end, image data split by another chunk. None is
// decoded here; each comes out as the reader makes it of the data, and none
// is unpacked past its rows.
TEST(PngRows, DamagedDataAreTheReadersAndNoneIsUnpackedPastItsRows)
{
    Picture p;
    p.width = 40;
    p.height = 30;
    const QByteArray png = HandWritten(p);
    const int idat = png.indexOf("IDAT") - 4;
    const int idatLength = int(qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(png.constData()) + idat));
    const QByteArray head = png.left(idat), tail = png.mid(idat + 12 + idatLength);
    const QByteArray packed = png.mid(idat + 8, idatLength);
    std::mt19937 random(11);
    const QByteArray rows = FilteredRows(40, 30, 0, 8, false, random);
    QByteArray badFilter = rows;
    badFilter[(41) * 12] = char(9);
    QByteArray badChecksum = png;
    badChecksum[idat + 8 + idatLength] = char(~badChecksum[idat + 8 + idatLength]);
    const struct { const char* name; QByteArray png; PngRows result; } cases[] = {
        {"a damaged checksum of the image data", badChecksum, PngRows::Unpacked},
        {"a filter type there is none of", head + PngChunk("IDAT", Zlib(badFilter)) + tail, PngRows::Unpacked},
        {"data cut short", head + PngChunk("IDAT", Zlib(rows.left(rows.size() - 100))) + tail, PngRows::Unpacked},
        {"a stream without its end", head + PngChunk("IDAT", packed.left(packed.size() - 6)) + tail, PngRows::Unpacked},
        {"data after the stream's end", head + PngChunk("IDAT", packed + QByteArray(5, '\1')) + tail, PngRows::Unpacked},
        {"a second stream in another chunk", head + PngChunk("IDAT", packed) + PngChunk("IDAT", Zlib("x")) + tail,
         PngRows::Unpacked},
        {"image data split by another chunk",
         head + PngChunk("IDAT", packed.left(20)) + PngChunk("tEXt", QByteArray("a\0b", 3)) + PngChunk("IDAT", packed.mid(20)) + tail,
         PngRows::NotTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngHeader header;
        QString error;
        ASSERT_TRUE(ReadPngHeader(c.png, header, error)) << error.toStdString();
        QImage image;
        EXPECT_EQ(DecodePngRows(c.png, header, image), c.result);
        EXPECT_TRUE(image.isNull());
        const long long before = g_unpacked.load();
        QImage archived;
        const bool decoded = DecodeArchiveImage(c.png, archived, error);
        // Once here, at most once more by the reader.
        EXPECT_LE(g_unpacked.load() - before, 2 * 30 * (1 + 40) + 64);
        const QImage whole = ReadByQt(PngDecoderInput(c.png));
        EXPECT_EQ(decoded, !whole.isNull()) << error.toStdString();
        if (decoded) {
            EXPECT_TRUE(archived == whole);
        }
    }
}

