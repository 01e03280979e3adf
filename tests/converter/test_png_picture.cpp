// Archive pictures are decoded through libpng's progressive reader, once:
// every kind of PNG comes out as Qt's reader makes it of the whole data, the
// process unpacks no more than the picture's rows (one row more for data
// that run on), and damaged data are refused, each with its reason.
#include "archive_builder.h"
#include "hostile_sources.h"
#include "png_writer.h"

#include "printfile/ExportThread.h"
#include "printfile/archivemember.h"
#include "printfile/layercodingpool.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <atomic>
#include <initializer_list>
#include <random>

// Every byte zlib unpacks in this process, by whichever caller: libpng on
// the converter's road, or inside Qt's reader.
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

QImage ReadByQt(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image;
}

// The picture as the converter decodes it; null, and a failure, when it is not.
QImage Decoded(const QByteArray& png)
{
    QImage image;
    QString error;
    EXPECT_TRUE(DecodeArchiveImage(png, image, error)) << error.toStdString();
    return image;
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
QImage KeyedColour16(PngSpec p)
{
    p.transparency = false;
    const QImage plain = ReadByQt(WritePng(p));
    if (plain.format() != QImage::Format_RGBX64)
        return QImage();
    QImage keyed = plain.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
            if (line[x].red() == 0 && line[x].green() == 0 && line[x].blue() == 0) // the key WritePng sets
                line[x].setAlpha(0);
    }
    return keyed;
}

} // namespace

// Every colour type and depth, with and without a transparent key,
// interlaced or not, of sizes whose rows end inside a byte and whose passes
// are empty: decoded as Qt's reader decodes them (16-bit colour with a
// transparent key as it is meant, see KeyedColour16).
TEST(PngPicture, EveryKindDecodesAsQtsReaderDecodesIt)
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
                    PngSpec p = PngOf(colorType, depth, size.width(), size.height());
                    p.interlaced = interlaced;
                    p.transparency = transparency;
                    p.seed = ++seed;
                    SCOPED_TRACE(DescribePng(p));
                    const QByteArray png = WritePng(p);
                    const QImage image = Decoded(png);
                    ExpectSameImage(image, colorType == 2 && depth == 16 && transparency ? KeyedColour16(p)
                                                                                         : ReadByQt(png));
                    PngHeader header;
                    QString error;
                    ASSERT_TRUE(ReadPngHeader(png, header, error)) << error.toStdString();
                    // A transparency chunk longer than the palette is left out.
                    const bool keyed = transparency && (colorType != 3 || depth >= 4);
                    EXPECT_EQ(QList<int>({header.size.width(), header.size.height(), header.colorType,
                                          header.bitDepth, header.interlaced, header.transparency}),
                              QList<int>({size.width(), size.height(), colorType, depth, interlaced, keyed}));
                    EXPECT_LE(image.sizeInBytes(), PngDecodedBytes(header));
                }
        }
}

// The chunks Qt keeps with an image reach it as they reach the reader: the
// colour space from a profile, gamma, chromaticities or the sRGB intent,
// the resolution and the offset, on grey and colour pictures, and a
// picture of Qt's own writing.
TEST(PngPicture, ColourSpaceResolutionAndOffsetAreTheReaders)
{
    QImage linear(21, 9, QImage::Format_RGB32);
    linear.fill(QColor(40, 120, 200));
    linear.setColorSpace(QColorSpace::SRgbLinear);
    const QByteArray profile = PngBytes(linear);
    const QByteArray chromaticities = PngChunk("cHRM", Be32(31270) + Be32(32900) + Be32(64000) + Be32(33000) +
                                                           Be32(30000) + Be32(60000) + Be32(15000) + Be32(6000));
    const struct { const char* name; QByteArray chunks; } extras[] = {
        {"gamma 1.0", PngChunk("gAMA", Be32(100000))},
        {"gamma 2.2", PngChunk("gAMA", Be32(45455))},
        {"the sRGB intent", PngChunk("sRGB", QByteArray(1, '\0'))},
        {"gamma and chromaticities", PngChunk("gAMA", Be32(45455)) + chromaticities},
        {"gamma and chromaticities that are none", PngChunk("gAMA", Be32(45455)) +
                                                       PngChunk("cHRM", QByteArray(32, '\0'))},
        {"the sRGB intent before gamma", PngChunk("sRGB", QByteArray(1, '\2')) + PngChunk("gAMA", Be32(100000))},
        {"a colour profile", ChunkOf(profile, "iCCP")},
        {"resolution and offset", PngChunk("pHYs", Be32(11811) + Be32(5000) + QByteArray(1, '\1')) +
                                      PngChunk("oFFs", Be32(3) + Be32(quint32(-4)) + QByteArray(1, '\0'))},
        {"significant bits and background", PngChunk("sBIT", QByteArray(1, '\5'))},
    };
    for (const auto& e : extras)
        for (const int colorType : {0, 2}) {
            PngSpec p;
            p.colorType = colorType;
            p.before = e.chunks;
            if (QByteArray(e.name).startsWith("significant") && colorType == 2)
                p.before = PngChunk("sBIT", QByteArray(3, '\5')) + PngChunk("bKGD", Be16(1) + Be16(2) + Be16(3));
            SCOPED_TRACE(std::string(e.name) + ", " + DescribePng(p));
            const QByteArray png = WritePng(p);
            const QImage image = Decoded(png);
            ExpectSameImage(image, ReadByQt(png));
            // Grey levels follow the colour space.
            EXPECT_TRUE(image.convertToFormat(QImage::Format_Grayscale8) ==
                        ReadByQt(png).convertToFormat(QImage::Format_Grayscale8));
        }
    PngHeader header;
    QString error;
    ASSERT_TRUE(ReadPngHeader(profile, header, error)) << error.toStdString();
    ASSERT_GT(header.profileBytes, 0);
    ExpectSameImage(Decoded(profile), ReadByQt(profile));
}

// The process unpacks a picture's rows once: what zlib hands out is the
// rows, for a layer of Qt's writing as the archives hold them and for every
// kind; image data that run on stop within one row past the rows.
TEST(PngPicture, EachPictureIsUnpackedOnce)
{
    QImage layer = PatternLayer(1440, 2560, 3);
    std::vector<std::pair<std::string, QByteArray>> pictures = {{"a layer of Qt's writing", PngBytes(layer)}};
    const std::pair<int, int> kinds[] = {{0, 1}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 4}, {3, 8}, {4, 8}, {6, 16}};
    for (const auto& [colorType, depth] : kinds)
        for (const bool interlaced : {false, true}) {
            PngSpec p = PngOf(colorType, depth, 301, 97);
            p.interlaced = interlaced;
            pictures.push_back({DescribePng(p), WritePng(p)});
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
        EXPECT_EQ(g_unpacked.load() - before, rows);
    }
}

namespace {

// A 16-bit colour picture of 40 x 30 pixels with a transparent colour, its
// image data split by `between` when it is a chunk.
PngSpec SixteenBitKeyed(const QByteArray& between = QByteArray())
{
    PngSpec p = PngOf(2, 16, 40, 30);
    p.transparency = true;
    p.dataChunks = between.isEmpty() ? 1 : 2;
    p.between = between;
    return p;
}

// A picture of 40 x 30 grey pixels whose image data are `packed`.
QByteArray GreyWithData(const QByteArray& packed, const QByteArray& between = QByteArray(), int split = 0)
{
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", Be32(40) + Be32(30) + QByteArray("\x08\0\0\0\0", 5));
    if (split > 0)
        png += PngChunk("IDAT", packed.left(split)) + between + PngChunk("IDAT", packed.mid(split));
    else
        png += PngChunk("IDAT", packed);
    return png + PngChunk("IEND", QByteArray());
}

QByteArray WithPresetDictionary(const QByteArray& raw)
{
    z_stream z{};
    deflateInit(&z, 6);
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>("a dictionary"), 12);
    QByteArray packed(int(deflateBound(&z, uLong(raw.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(int(z.total_out));
    deflateEnd(&z);
    return packed;
}

struct Converted
{
    int result = 0;
    QString message;
    bool written = false;
};

// Converts an archive of one 40 x 30 layer for the Pellar30: what the job
// says, and whether it wrote its file.
Converted ConvertOneLayer(const QByteArray& preview, const QByteArray& layer)
{
    QTemporaryDir dir;
    Converted c;
    if (!WriteZipArchive(dir.filePath("one.zip"),
                         {{"run.gcode", GcodeHeader(1, 40, 30)}, {"preview.png", preview}, {"1.png", layer}}))
        return c;
    ExportThread job;
    job.m_zipPath = dir.filePath("one.zip");
    job.m_exportType = "ChiTuBox";
    job.m_exportPath = dir.filePath("one.vxs");
    job.m_machineName = "Pellar30";
    job.m_machineCode = 30;
    job.m_para.XResolution = 40;
    job.m_para.YResolution = 30;
    job.m_para.SliceThickness = 0.05f;
    job.m_para.MachineHeight = 150;
    c.result = job.Export_ChiTuBox();
    c.message = job.lastMessage();
    c.written = QFile::exists(job.m_exportPath);
    return c;
}

QByteArray Flipped(QByteArray bytes, int at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

} // namespace

// Damaged image data are refused, each with its reason, and no file is
// written of an archive holding them; none is unpacked past one row beyond
// its rows: data cut short or ending early, running on past the rows, a bad
// checksum of a chunk or of the stream, a filter there is none of, a preset
// dictionary, data split by another chunk.
TEST(PngPicture, DamagedDataAreRefusedWithTheirReason)
{
    std::mt19937 random(11);
    const QByteArray rows = FilteredRows(40, 30, 0, 8, false, random);
    const QByteArray packed = Zlib(rows);
    QByteArray badFilter = rows;
    badFilter[41 * 12] = char(9);
    const QByteArray plain = GreyWithData(packed);
    const int idatCrc = plain.indexOf("IDAT") + 4 + packed.size();
    const QByteArray text = PngChunk("tEXt", QByteArray("a\0b", 3));
    const PngSpec keyed16 = SixteenBitKeyed(), split16 = SixteenBitKeyed(text);
    const QString stops = "image cannot be decoded (its image data stop at its \"%1\" chunk before their stream ends)";
    const long long oneRow = 41;
    const struct { const char* name; QByteArray png; QString says; long long unpacked; } cases[] = {
        {"a bad checksum of the image data chunk", Flipped(plain, idatCrc),
         "image cannot be decoded (its \"IDAT\" chunk fails its checksum)", rows.size()},
        {"a bad checksum of the stream", GreyWithData(Flipped(packed, packed.size() - 1)),
         "image cannot be decoded (its image data fail their checksum)", rows.size()},
        {"a filter type there is none of", GreyWithData(Zlib(badFilter)),
         "image cannot be decoded (a row of its image data names a filter there is none of)", 41 * 13},
        {"a stream without its end", GreyWithData(packed.left(packed.size() - 6)), stops.arg("IEND"), rows.size()},
        {"a stream cut in half", GreyWithData(packed.left(packed.size() / 2)), stops.arg("IEND"), rows.size()},
        {"a stream that ends before the last row", GreyWithData(Zlib(rows.left(rows.size() - 100))),
         "image cannot be decoded (its image data end before its last row)", rows.size()},
        {"a stream one byte longer than the rows", GreyWithData(Zlib(rows + QByteArray(1, '\0'))),
         "its image data unpack to more than the 1230 bytes of its 40 x 30 pixels", rows.size() + oneRow},
        {"a stream of 8 GB of zeros", PngWithRunOnData(40, 30, 8),
         "its image data unpack to more than the 1230 bytes of its 40 x 30 pixels", rows.size() + oneRow},
        {"a preset dictionary", GreyWithData(WithPresetDictionary(rows)),
         "image cannot be decoded (its image data cannot be unpacked)", 0},
        {"image data split by a text", GreyWithData(packed, text, 20), stops.arg("tEXt"), rows.size()},
        {"16-bit colour with a key, split by a text", WritePng(split16), stops.arg("tEXt"), 30 * (1 + 40 * 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long before = g_unpacked.load();
        QImage image;
        QString error;
        EXPECT_FALSE(DecodeArchiveImage(c.png, image, error));
        EXPECT_EQ(error, c.says);
        EXPECT_TRUE(image.isNull());
        EXPECT_LE(g_unpacked.load() - before, c.unpacked);
        // The header is read all the same.
        PngHeader header;
        EXPECT_TRUE(ReadPngHeader(c.png, header, error)) << error.toStdString();
        // Coded as it is unpacked, as every layer but the last is, the
        // same, and nothing of it is kept.
        const long long beforeCoding = g_unpacked.load();
        const LayerCodingPool::Result coded = LayerCodingPool::codeLayer(1, c.png, LayerCodingPool::Settings());
        EXPECT_FALSE(coded.ok);
        EXPECT_EQ(coded.error, c.says);
        EXPECT_TRUE(coded.code.isEmpty());
        EXPECT_LE(g_unpacked.load() - beforeCoding, c.unpacked);
        // As a layer it converts to no file, naming it and why.
        const Converted converted = ConvertOneLayer(PngBytes(PatternLayer(40, 30, 2)), c.png);
        EXPECT_EQ(converted.result, ExportLayerFailed);
        EXPECT_EQ(converted.message, "layer 1 (\"1.png\"): " + c.says);
        EXPECT_FALSE(converted.written);
    }
    // The same picture whole is no damaged one.
    ExpectSameImage(Decoded(WritePng(keyed16)), KeyedColour16(keyed16));
    ExpectSameImage(Decoded(plain), ReadByQt(plain));
}

// What Qt's reader takes of image data beyond their stream, the converter
// takes too: bytes after the stream's end (megabytes of them too, in a
// chunk longer than the rows could pack to), a second stream or an empty
// chunk after it. The rows are those of the stream, unpacked once.
TEST(PngPicture, DataAfterTheStreamAreLeftAsQtsReaderLeavesThem)
{
    std::mt19937 random(12);
    const QByteArray packed = Zlib(FilteredRows(40, 30, 0, 8, false, random));
    const QImage expected = Decoded(GreyWithData(packed));
    const struct { const char* name; QByteArray png; } cases[] = {
        {"bytes after the stream's end", GreyWithData(packed + QByteArray(5, '\1'))},
        {"9 MB after the stream's end", GreyWithData(packed + QByteArray(9 << 20, '\1'))},
        {"a second stream", GreyWithData(packed + Zlib("x"), QByteArray(), packed.size())},
        {"an empty chunk after it", GreyWithData(packed, PngChunk("IDAT", QByteArray()), packed.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage whole = ReadByQt(c.png);
        ASSERT_FALSE(whole.isNull());
        const long long before = g_unpacked.load();
        ExpectSameImage(Decoded(c.png), whole);
        EXPECT_EQ(g_unpacked.load() - before, 40 * 30 + 30);
        EXPECT_TRUE(Decoded(c.png) == expected);
    }
}

// A 16-bit colour picture with a transparent colour whose image data are
// split by a text chunk converts to no file: the layer is refused, naming
// it and why; as the preview it is dropped, saying so, and the layers
// convert.
TEST(PngPicture, ASplitSixteenBitKeyedPictureConvertsToNoFile)
{
    const QByteArray split = WritePng(SixteenBitKeyed(PngChunk("tEXt", QByteArray("Comment\0split", 13))));
    const QString why = "image cannot be decoded (its image data stop at its \"tEXt\" chunk before their stream ends)";
    const QByteArray layer = PngBytes(PatternLayer(40, 30, 1));
    const struct { const char* name; QByteArray preview, layer; int result; QString says; } cases[] = {
        {"as the layer", layer, split, ExportLayerFailed, "layer 1 (\"1.png\"): " + why},
        {"as the preview", split, layer, ExportOk, "preview dropped: \"preview.png\": " + why},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted converted = ConvertOneLayer(c.preview, c.layer);
        EXPECT_EQ(converted.result, c.result);
        EXPECT_EQ(converted.message, c.says);
        EXPECT_EQ(converted.written, c.result == ExportOk);
    }
}

// Texts cost a picture's decoding nothing: none is unpacked. Its colour
// profile is read, within libpng's limit, and counted with the pixels
// before a pixel is allocated; many profiles cost no more than one.
TEST(PngPicture, TextsAreNotUnpackedAndTheProfileIsCountedFirst)
{
    QImage colour(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    const QByteArray plain = PngBytes(colour);
    // A text and a profile of a megabyte unpacked each, then 20 texts more.
    QByteArray laden = PngWithTextChunks(plain, 2, 1000000);
    const QByteArray megabyte = ZlibBytes(QByteArray(1000000, 'A'));
    for (int i = 0; i < 10; ++i) {
        laden = PngWithChunk(laden, "zTXt", QByteArray("Comment\0\0", 9) + megabyte);
        laden = PngWithChunk(laden, "iTXt", QByteArray("Description\0\1\0\0\0", 16) + megabyte, true);
    }
    PngHeader header, plainHeader;
    QString error;
    ASSERT_TRUE(ReadPngHeader(laden, header, error)) << error.toStdString();
    ASSERT_TRUE(ReadPngHeader(plain, plainHeader, error)) << error.toStdString();
    EXPECT_EQ(header.profileBytes, 1000000);
    EXPECT_EQ(PngReaderBytes(header) - PngReaderBytes(plainHeader), 4 * 1000000);
    // The layer pool counts it as well.
    const LayerCodingPool::Settings settings;
    EXPECT_EQ(LayerCodingPool::estimateLayerBytes(1, laden, settings) - LayerCodingPool::estimateLayerBytes(1, plain, settings),
              4 * 1000000);

    long long before = g_unpacked.load();
    QImage image;
    ASSERT_TRUE(DecodeArchiveImage(laden, image, error, PngReaderBytes(header))) << error.toStdString();
    EXPECT_EQ(g_unpacked.load() - before, PngImageDataBytes(header) + 1000000);
    EXPECT_TRUE(image == ReadByQt(plain));
    EXPECT_TRUE(image.colorSpace() == ReadByQt(laden).colorSpace());
    EXPECT_TRUE(image.colorSpace().isValid());
    EXPECT_TRUE(image.textKeys().isEmpty());
    EXPECT_FALSE(DecodeArchiveImage(laden, image, error, PngReaderBytes(header) - 1));
    EXPECT_TRUE(error.contains("more than the")) << error.toStdString();
    EXPECT_TRUE(image.isNull());

    // A hundred profiles of 7.9 MB: the first is unpacked, then libpng has no
    // room for the next and leaves them all out, unread.
    const QByteArray profiles = PngWithTextChunks(plain, 300, 7900000);
    before = g_unpacked.load();
    ASSERT_TRUE(ReadPngHeader(profiles, header, error)) << error.toStdString();
    EXPECT_EQ(header.profileBytes, 0);
    ExpectSameImage(Decoded(profiles), ReadByQt(plain));
    EXPECT_LT(g_unpacked.load() - before, 2 * (7900000 + 100 * 1024 + PngImageDataBytes(header)));

    // A profile stating more than the limit is left out unread.
    QByteArray huge(200, '\0');
    huge.replace(0, 4, Be32(quint32(kMaxPngProfileBytes + 1)));
    const QByteArray refusedProfile = PngWithChunk(plain, "iCCP", QByteArray("big\0\0", 5) + ZlibBytes(huge));
    ASSERT_TRUE(ReadPngHeader(refusedProfile, header, error)) << error.toStdString();
    EXPECT_EQ(header.profileBytes, 0);
    ExpectSameImage(Decoded(refusedProfile), ReadByQt(plain));
}
