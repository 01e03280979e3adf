/*
 * Tests ExportThread's conversion of a slicer zip archive into a VXS print file, and the decoder
 * of archive pictures. The Conversion fixture keeps a temporary directory, one ExportThread reused
 * by every case, and the frame its parameters state. `run` fills the job's fields, starts the
 * thread and waits for it; `convert` writes the archive first, and `readOut` parses the output
 * with ReadVxs. The tests cover the written bytes, refusals that leave earlier files untouched,
 * notes for dropped previews and left-out pictures, height limits, and the decode budget. The
 * ArchiveImages tests compare DecodeArchiveImage with Qt's reader of the whole data.
 */
#include "archive_builder.h"
#include "hostile_sources.h"
#include "vxs_reader.h"

#include "printfile/ExportThread.h"
#include "printfile/archivemember.h"
#include "printfile/layercodingpool.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include <sys/stat.h>

namespace {

QImage solid(int w, int h, QColor c, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(c);
    return image;
}

QVector<QImage> patternLayers(int count, int width, int height)
{
    QVector<QImage> layers;
    // Each layer gets its own index, so layers written in the wrong order would show.
    for (int i = 0; i < count; ++i)
        layers.append(PatternLayer(width, height, i));
    return layers;
}

// Distinct values, the frame (elements 2 and 3) that of the layers written.
ST_MachinePara distinctPara(QSizeF frame)
{
    ST_MachinePara para;
    // The 34 parameters are addressed as consecutive floats from DotsPermmX: 0.5, 1.75, 3.0 and so
    // on. A dropped or swapped parameter therefore shows in the comparison.
    for (int i = 0; i < 34; ++i)
        (&para.DotsPermmX)[i] = 0.5f + 1.25f * i;
    para.XResolution = float(frame.width());
    para.YResolution = float(frame.height());
    // Layers of 50 micrometres on a printer that holds every archive here.
    para.SliceThickness = 0.05f;
    // 150 mm of 0.05 mm layers holds 3,000 layers, the limit the height test probes.
    para.MachineHeight = 150.0f;
    return para;
}

class Conversion : public ::testing::Test
{
protected:
    // Registering QString lets QSignalSpy record the signal's string argument.
    void SetUp() override { qRegisterMetaType<QString>(); }
    QString archive() const { return dir.filePath("job.zip"); }
    QString out() const { return dir.filePath("out.vxs"); }

    // The job is reused, so every field is set on each run. An unlisted code gives an empty
    // machine name.
    int run(int code, const QString& target)
    {
        const QMap<int, QString> models = {{10, "Pellar10"}, {30, "Pellar30"}, {120, "Pellar120"}, {200, "Pellar200"}};
        job.m_zipPath = archive();
        job.m_exportType = "ChiTuBox";
        job.m_exportPath = target;
        job.m_machineName = models.value(code);
        job.m_machineCode = code;
        job.m_grayBits = 4;
        job.m_para = distinctPara(frame);
        job.start();
        // wait() returns once the thread has finished, so the result and any signal spied on are
        // complete when checked.
        job.wait();
        return job.lastResult();
    }
    int convert(int code, const ArchiveMembers& members)
    {
        // EXPECT rather than ASSERT: the run still goes ahead, and its result shows the failure.
        EXPECT_TRUE(WriteZipArchive(archive(), members));
        return run(code, out());
    }
    VxsFileContents readOut(bool withPng)
    {
        VxsFileContents vxs;
        QString error;
        // ReadVxs fails the test with its own error text, but the partly filled contents are still
        // returned.
        EXPECT_TRUE(ReadVxs(ReadFileBytes(out()), withPng, vxs, error)) << qPrintable(error);
        return vxs;
    }

    QTemporaryDir dir;
    ExportThread job;
    // Tests set this before convert; distinctPara writes it into the job as the frame the header
    // states.
    QSizeF frame{40, 30}; // the frame the header states
};

// Each printer's preview and layer frame; every parameter and layer arrives.
TEST_F(Conversion, ArchivesConvertForEachPrinter)
{
    QVector<QImage> sparse; // many layers, each with one lit pixel, in order
    // Layer i lights one pixel at (i % 24, i % 9) with level 16 + i % 240, so each lit pixel
    // reaches at least the first 4-bit level.
    for (int i = 0; i < 200; ++i) {
        QImage layer = solid(24, 9, Qt::black, QImage::Format_Grayscale8);
        layer.scanLine(i % 9)[i % 24] = static_cast<uchar>(16 + i % 240);
        sparse.append(layer);
    }
    const QImage preview = solid(300, 200, QColor(200, 100, 50));
    // The 565 packing of (200, 100, 50) is 25 << 11 | 25 << 5 | 6 = 52006.
    const quint16 previewRgb565 = (200 >> 3) << 11 | (100 >> 2) << 5 | (50 >> 3);
    // Sizes: of the RGB565 preview, of the PNG block (code 120; else empty), and the frame the layers are
    // scaled to (empty: kept).
    const struct { int code; QVector<QImage> layers; QImage preview; QSize previewSize, pngSize, frame; } cases[] = {
        {10, patternLayers(3, 480, 854), preview, {120, 150}, {}, {}},
        {10, patternLayers(2, 960, 1708), preview, {120, 150}, {}, {480, 854}}, // the printer's archive frame
        {10, patternLayers(2, 240, 427), preview.scaled(40, 30), {120, 150}, {}, {480, 854}},
        {120, patternLayers(3, 96, 61), preview, {120, 150}, {1200, 1600}, {}},
        {200, patternLayers(3, 257, 33), preview, {0, 0}, {}, {}},
        {200, sparse, preview, {0, 0}, {}, {}},
        {30, patternLayers(2, 50, 40), QImage(), {120, 150}, {}, {}}, // preview from the first layer
        {30, {solid(16, 8, QColor(255, 255, 255, 0), QImage::Format_ARGB32),  // transparent pixels lie on black
              solid(16, 8, QColor(255, 255, 255, 0), QImage::Format_RGBA64),
              solid(16, 8, QColor(255, 255, 255, 255), QImage::Format_ARGB32),
              solid(16, 8, QColor(255, 255, 255, 128), QImage::Format_ARGB32)}, preview, {120, 150}, {}, {}},
    };
    QSignalSpy done(&job, &ExportThread::signal_ExportDataDone);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << ", " << c.layers.size() << " layers of " << c.layers[0].width()
                                        << "x" << c.layers[0].height());
        done.clear();
        // An empty frame in a case means the layers keep their own size, which then becomes the
        // stated frame.
        frame = c.frame.isEmpty() ? c.layers[0].size() : c.frame;
        ASSERT_EQ(convert(c.code, StandardArchive(c.preview, c.layers)), ExportOk) << qPrintable(job.lastMessage());
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.at(0).at(0).toInt(), ExportOk);
        // These are the four bytes after the magic: the little-endian qint32 -16777215, the same
        // first word VxsSource writes.
        EXPECT_EQ(ReadFileBytes(out()).mid(8, 4), QByteArray("\x01\x00\x00\xFF", 4));
        // Only code 120 carries a PNG block, so only then is it read.
        const VxsFileContents vxs = readOut(!c.pngSize.isEmpty());
        EXPECT_TRUE(vxs.machineCode == c.code && vxs.bitsPerPixel == 4) << vxs.machineCode << " " << vxs.bitsPerPixel;
        const ST_MachinePara para = distinctPara(frame);
        EXPECT_EQ(vxs.para, QVector<float>(&para.DotsPermmX, &para.DotsPermmX + 34));
        EXPECT_EQ(QSize(vxs.previewWidth, vxs.previewHeight), c.previewSize);
        if (!c.preview.isNull()) {
            // The preview is one solid colour, so every pixel of the scaled preview must carry its
            // 565 value.
            EXPECT_EQ(vxs.preview.count(previewRgb565), c.previewSize.width() * c.previewSize.height());
        }
        if (!c.pngSize.isEmpty()) {
            const QImage png = QImage::fromData(vxs.png, "PNG");
            EXPECT_EQ(png.size(), c.pngSize);
            EXPECT_EQ(QColor(png.pixel(c.pngSize.width() / 2, c.pngSize.height() / 2)), QColor(200, 100, 50));
        }
        ASSERT_EQ(vxs.layerCodes.size(), c.layers.size());
        for (int i = 0; i < c.layers.size(); ++i) {
            const QImage& src = c.layers.at(i);
            const QSize size = c.frame.isEmpty() ? src.size() : c.frame;
            QVector<quint8> levels;
            ASSERT_TRUE(DecodeLayerLevels(vxs.layerCodes.at(i), 4, size.width() * size.height(), levels) &&
                        levels.size() == size.width() * size.height())
                << "layer " << i + 1;
            // Scaled layers are only checked to decode to the full frame; their pixels are not
            // compared.
            if (!c.frame.isEmpty())
                continue;
            // Drawing onto black makes transparent pixels black. The expected level is the grey
            // with its low four bits cleared, so 0x87 becomes 0x80.
            QImage onBlack(src.size(), QImage::Format_RGB32);
            onBlack.fill(Qt::black);
            QPainter(&onBlack).drawImage(0, 0, src);
            int mismatches = 0;
            for (int y = 0; y < src.height(); ++y)
                for (int x = 0; x < src.width(); ++x)
                    mismatches += levels.at(y * src.width() + x) != (qGray(onBlack.pixel(x, y)) & 0xF0);
            EXPECT_EQ(mismatches, 0) << "layer " << i + 1;
        }
    }
}

// The chunk types of PNG data, in order.
QStringList chunkTypes(const QByteArray& png)
{
    QStringList types;
    // The walk is the same as ChunkOf's: past the signature, each chunk's data length plus 12.
    for (int at = 8; at + 12 <= png.size();) {
        types << QString::fromLatin1(png.mid(at + 4, 4));
        at += 12 + int(quint32(uchar(png[at])) << 24 | uchar(png[at + 1]) << 16 | uchar(png[at + 2]) << 8 |
                       uchar(png[at + 3]));
    }
    return types;
}

// Text and colour-profile chunks in the preview and the layers change no
// byte of the converted layers and preview; the PNG block of code 120 shows
// the same picture, and carries no text.
TEST_F(Conversion, TextAndProfileChunksChangeNoByteOfTheConvertedFile)
{
    QVector<QImage> layers = patternLayers(2, 48, 36);
    QImage colour(48, 36, QImage::Format_RGB32);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    layers << colour;
    const QImage preview = colour.scaled(96, 72);
    frame = QSize(48, 36);
    // Code 30 must give byte-identical files. Code 120 re-encodes its PNG block, so there only the
    // parsed parts and the pixels are compared.
    for (int code : {30, 120}) {
        SCOPED_TRACE(code);
        const ArchiveMembers plain = StandardArchive(preview, layers);
        ASSERT_EQ(convert(code, plain), ExportOk) << qPrintable(job.lastMessage());
        const QByteArray expected = ReadFileBytes(out());
        ArchiveMembers laden = plain;
        for (auto& m : laden)
            if (m.first.endsWith(".png"))
                m.second = PngWithTextChunks(m.second, 12, 1 << 20);
        ASSERT_EQ(convert(code, laden), ExportOk) << qPrintable(job.lastMessage());
        EXPECT_TRUE(job.lastMessage().isEmpty()) << qPrintable(job.lastMessage());
        const QByteArray converted = ReadFileBytes(out());
        if (code != 120) {
            EXPECT_TRUE(converted == expected);
            continue;
        }
        VxsFileContents a, b;
        QString error;
        ASSERT_TRUE(ReadVxs(expected, true, a, error)) << qPrintable(error);
        ASSERT_TRUE(ReadVxs(converted, true, b, error)) << qPrintable(error);
        EXPECT_TRUE(a.para == b.para && a.preview == b.preview && a.layerCodes == b.layerCodes);
        const QImage shown = QImage::fromData(b.png, "PNG");
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) ==
                    QImage::fromData(a.png, "PNG").convertToFormat(QImage::Format_RGB32));
        const QStringList types = chunkTypes(b.png);
        // The PNG block may carry no text chunk of any of the three kinds.
        EXPECT_EQ(types.filter(QRegularExpression("^(tEXt|zTXt|iTXt)$")), QStringList()) << qPrintable(types.join(','));
    }
}

// A refused archive leaves nothing but itself and the earlier output behind.
TEST_F(Conversion, BrokenArchivesAreRefusedWithTheirCode)
{
    using Edit = std::function<void(ArchiveMembers&)>;
    // Replaces run.gcode (member 0) with the given header text.
    const auto header = [](const QByteArray& gcode) { return Edit([=](ArchiveMembers& m) { m[0].second = gcode; }); };
    // Each edits an archive of run.gcode, preview.png and three 40 x 30 layers; no edit: junk bytes.
    // failedLayer 0: not checked.
    const struct { const char* name; Edit edit; int result, failedLayer; QStringList message; } cases[] = {
        {"layer missing", [](ArchiveMembers& m) { m[3].first = "extra.txt"; }, ExportLayerFailed, 2, {"2.png"}},
        {"layer PNG truncated", [](ArchiveMembers& m) { m[4].second.chop(m[4].second.size() / 2); }, ExportLayerFailed,
         3, {}},
        {"layer not an image", [](ArchiveMembers& m) { m[3].second = "not an image"; }, ExportLayerFailed, 2, {}},
        {"image of absurd size", [](ArchiveMembers& m) { m[3].second = PngClaimingSize(m[3].second, 100000, 100000); },
         ExportLayerFailed, 2, {"too large"}},
        {"a layer of another size", [](ArchiveMembers& m) { m[4].second = PngBytes(PatternLayer(30, 40, 2)); },
         ExportLayerFailed, 3, {"layer 3", "30 x 40"}},
        {"run.gcode missing", [](ArchiveMembers& m) { m.removeFirst(); }, ExportGcodeMissing, 0, {}},
        {"not an archive", nullptr, ExportArchiveFailed, 0, {}},
        {"no layers", [](ArchiveMembers& m) { m = StandardArchive(QImage(), {}); }, ExportBadArchiveData, 0, {}},
        {"absurd layer count", header(GcodeHeader(5000000, 40, 30)), ExportBadArchiveData, 0, {}},
        {"more layers than members", header(GcodeHeader(5, 40, 30)), ExportBadArchiveData, 0, {}},
        {"layer count not a number", header(";totalLayer:3a\nG21\n"), ExportBadArchiveData, 0, {}},
        {"no layer count", header(";resolutionX:40\n;resolutionY:30\nG21\n"), ExportBadArchiveData, 0, {}},
        // Which of two members of one name is read is the reader's whim: a
        // white frame behind a layer's name would cure the whole plate.
        {"a layer twice", [](ArchiveMembers& m) { m.append({"2.png", PngBytes(solid(40, 30, Qt::white))}); },
         ExportLayerFailed, 0, {"more than one member named \"2.png\""}},
    };
    {
        QFile old(out());
        // This earlier output must survive every refused run below, byte for byte.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("earlier print file") > 0);
    }
    QSignalSpy done(&job, &ExportThread::signal_ExportDataDone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.edit) {
            // Members: 0 run.gcode, 1 preview, 2 to 4 are 1.png to 3.png. Renaming member 3
            // therefore loses layer 2.
            ArchiveMembers members = StandardArchive(solid(30, 20, Qt::red), patternLayers(3, 40, 30));
            c.edit(members);
            ASSERT_TRUE(WriteZipArchive(archive(), members));
        } else {
            QFile junk(archive());
            // 5,000 bytes of 'x' are no zip archive at all.
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write(QByteArray(5000, 'x')) == 5000);
        }
        done.clear();
        EXPECT_EQ(run(30, out()), c.result);
        ASSERT_EQ(done.count(), 1);
        EXPECT_TRUE(done.at(0).at(0).toInt() == c.result && !done.at(0).at(1).toString().isEmpty());
        // A failedLayer of 0 leaves the failed layer unchecked.
        EXPECT_TRUE(!c.failedLayer || job.failedLayer() == c.failedLayer) << job.failedLayer();
        for (const QString& part : c.message)
            EXPECT_TRUE(job.lastMessage().contains(part)) << qPrintable(job.lastMessage());
        // When run.gcode is missing, no parameters may have been read.
        EXPECT_TRUE(c.result != ExportGcodeMissing || job.m_gcodeParas.isEmpty());
        // Only the archive and the earlier output remain: a refused job leaves no partial or
        // temporary file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"job.zip", "out.vxs"}));
        EXPECT_EQ(ReadFileBytes(out()), QByteArray("earlier print file"));
    }
}

// The header states one frame; layers of any other (after the model's
// scaling) stop the job with the layer named, and nothing is written.
TEST_F(Conversion, LayersOfAnotherFrameThanTheHeaderStatesStopTheJob)
{
    const struct { const char* name; int code; QSizeF header; QVector<QImage> layers; int result, failedLayer; const char* message; } cases[] = {
        {"100 x 100 under a 1440 x 2560 header", 30, {1440, 2560}, patternLayers(2, 100, 100), ExportLayerFailed, 1,
         "is 100 x 100 pixels, the header states 1440 x 2560"},
        {"one pixel wider", 30, {40, 30}, {PatternLayer(40, 30, 0), PatternLayer(41, 30, 1)}, ExportLayerFailed, 2,
         "layer 2"},
        {"turned a quarter turn", 30, {30, 40}, patternLayers(2, 40, 30), ExportLayerFailed, 1, "40 x 30"},
        {"scaled for code 10, header of another model", 10, {1440, 2560}, patternLayers(2, 960, 1708),
         ExportLayerFailed, 1, "480 x 854"},
        {"no frame in the header", 30, {0, 0}, patternLayers(2, 40, 30), ExportBadArchiveData, 0, "not usable"},
        {"a fractional frame", 30, {40.5, 40.5}, patternLayers(2, 40, 30), ExportBadArchiveData, 0, "not usable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The header's frame reaches the job through distinctPara, as the frame it states.
        frame = c.header;
        EXPECT_EQ(convert(c.code, StandardArchive(QImage(), c.layers)), c.result);
        EXPECT_EQ(job.failedLayer(), c.failedLayer);
        EXPECT_TRUE(job.lastMessage().contains(c.message)) << qPrintable(job.lastMessage());
        // No earlier output exists here, so any file would come from the refused run.
        EXPECT_FALSE(QFile::exists(out()));
    }
}

// Pellar10's layers are scaled to its 480 x 854 frame: only from the frame
// the archive's header states, and only from one of that shape. A 1 x 1
// white layer once became a fully lit frame; 100 x 100 layers were stretched.
TEST_F(Conversion, ScaledLayersComeOnlyAtTheHeadersFrameOfThePrintersShape)
{
    const QImage dot = solid(1, 1, Qt::white, QImage::Format_Grayscale8);
    const struct { const char* name; QSize header; QVector<QImage> layers; int result, failedLayer; QStringList message; } cases[] = {
        {"1 x 1 layers under a 960 x 1708 header", {960, 1708}, {dot, dot}, ExportLayerFailed, 1,
         {"layer 1 (\"1.png\") is 1 x 1 pixels, the header states 960 x 1708"}},
        {"a second layer of another frame", {960, 1708}, {PatternLayer(960, 1708, 0), PatternLayer(480, 854, 1)},
         ExportLayerFailed, 2, {"layer 2", "is 480 x 854 pixels, the header states 960 x 1708"}},
        {"1 x 1 header and layers", {1, 1}, {dot, dot}, ExportBadArchiveData, 0,
         {"Image setting does not match!", "\"1\" x \"1\"", "480 x 854"}},
        {"square layers", {100, 100}, patternLayers(2, 100, 100), ExportBadArchiveData, 0,
         {"Image setting does not match!", "\"100\" x \"100\""}},
        {"one row short of the shape", {960, 1707}, patternLayers(2, 960, 1707), ExportBadArchiveData, 0,
         {"Image setting does not match!"}},
        {"turned", {1708, 960}, patternLayers(2, 1708, 960), ExportBadArchiveData, 0, {"Image setting does not match!"}},
        {"no frame in the header", {}, patternLayers(2, 960, 1708), ExportBadArchiveData, 0,
         {"Image setting does not match!"}},
    };
    {
        QFile old(out());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("earlier print file") > 0);
    }
    // 480 x 854 is the parameters' frame; each case's gcode header states its own.
    frame = QSize(480, 854);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveMembers members = StandardArchive(QImage(), c.layers);
        // An empty header frame writes a header with a count and layer height but no resolution
        // lines.
        members[0].second = c.header.isEmpty() ? QByteArray(";totalLayer:2\n;layerHeight:0.05\nG21\n")
                                               : GcodeHeader(c.layers.size(), c.header.width(), c.header.height());
        EXPECT_EQ(convert(10, members), c.result) << qPrintable(job.lastMessage());
        EXPECT_EQ(job.failedLayer(), c.failedLayer);
        for (const QString& part : c.message)
            EXPECT_TRUE(job.lastMessage().contains(part)) << qPrintable(job.lastMessage());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"job.zip", "out.vxs"}));
        EXPECT_EQ(ReadFileBytes(out()), QByteArray("earlier print file"));
    }

    // The printer's own archive: a white left quarter stays a quarter of the frame.
    QImage quarter = solid(960, 1708, Qt::black, QImage::Format_Grayscale8);
    for (int y = 0; y < 1708; ++y)
        std::fill_n(quarter.scanLine(y), 240, uchar(0xFF));
    ASSERT_EQ(convert(10, StandardArchive(QImage(), {quarter})), ExportOk) << qPrintable(job.lastMessage());
    const VxsFileContents vxs = readOut(false);
    ASSERT_EQ(vxs.layerCodes.size(), 1);
    QVector<quint8> levels;
    ASSERT_TRUE(DecodeLayerLevels(vxs.layerCodes[0], 4, 480 * 854, levels) && levels.size() == 480 * 854);
    int lit = 0, litOutside = 0;
    for (int i = 0; i < levels.size(); ++i) {
        lit += levels[i] != 0;
        // Halved to 480 columns, the quarter is 120 columns. Column 120 may catch the blurred
        // edge, so only columns from 121 on must stay dark.
        litOutside += levels[i] != 0 && i % 480 >= 121;
    }
    // About 120 columns × 854 rows may be lit, give or take one column of 854.
    EXPECT_NEAR(lit, 120 * 854, 854);
    EXPECT_EQ(litOutside, 0);
}

// An archive of black layers only would cure nothing: refused, no file.
TEST_F(Conversion, AnArchiveThatLightsNothingIsRefused)
{
    // A level of 15 drops to 0 once the low four bits are cleared, so it lights nothing.
    QImage dim = solid(40, 30, QColor(15, 15, 15), QImage::Format_Grayscale8); // under the first level
    // Transparent white lies on black, and so lights nothing either.
    const QVector<QImage> black = {solid(40, 30, Qt::black), dim, solid(40, 30, QColor(255, 255, 255, 0), QImage::Format_ARGB32)};
    ASSERT_EQ(convert(30, StandardArchive(QImage(), black)), ExportNothingLit);
    EXPECT_TRUE(job.lastMessage().startsWith("Nothing to print.")) << qPrintable(job.lastMessage());
    // Not even an output file is left: only the archive remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"job.zip"});
    // One dim pixel at the first level is enough to print.
    QImage one = dim;
    // 16 is the lowest level that survives, so this one pixel makes the archive printable.
    one.scanLine(29)[39] = 16;
    ASSERT_EQ(convert(30, StandardArchive(QImage(), {black[0], one})), ExportOk) << qPrintable(job.lastMessage());
}

// An unusable preview is dropped with a note; the conversion goes on.
TEST_F(Conversion, BadPreviewIsDropped)
{
    const struct { const char* name; int code; std::function<QByteArray(const QByteArray&)> damage; } cases[] = {
        {"truncated, code 120", 120, [](const QByteArray& png) { return png.left(40); }},
        {"oversized, code 10", 10, [](const QByteArray& png) { return PngClaimingSize(png, 60000, 60000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Code 10 scales 240 x 427 layers to its 480 x 854 frame; other codes keep 40 x 30.
        const QSize layer = c.code == 10 ? QSize(240, 427) : QSize(40, 30);
        ArchiveMembers members = StandardArchive(solid(30, 20, Qt::green), patternLayers(2, layer.width(), layer.height()));
        // Member 1 is the preview.
        members[1].second = c.damage(members[1].second);
        frame = c.code == 10 ? QSize(480, 854) : QSize(40, 30);
        ASSERT_EQ(convert(c.code, members), ExportOk) << qPrintable(job.lastMessage());
        EXPECT_TRUE(job.lastMessage().startsWith("preview dropped")) << qPrintable(job.lastMessage());
        const VxsFileContents vxs = readOut(c.code == 120);
        // A dropped preview leaves zero preview sizes and no PNG block, while both layers are
        // still written.
        EXPECT_TRUE(vxs.previewWidth == 0 && vxs.previewHeight == 0 && vxs.png.isEmpty() && vxs.layerCodes.size() == 2);
    }
}

// Layer pictures past the count of the header are not converted, and the
// note says which were left out; other pictures are no layers.
TEST_F(Conversion, LayerPicturesPastTheHeadersCountAreNamedAsLeftOut)
{
    const struct { const char* what; int pictures; QStringList more; bool badPreview; QString note; } rows[] = {
        {"three pictures, two counted", 3, {}, false,
         "1 layer picture left out (\"3.png\"): the header of \"run.gcode\" counts 2 layers"},
        {"five pictures, two counted", 5, {}, false,
         "3 layer pictures left out (\"3.png\" to \"5.png\"): the header of \"run.gcode\" counts 2 layers"},
        {"and a bad preview", 3, {}, true, "preview dropped"},
        // Numbered past the count but spelled otherwise they are no layers,
        // but are named all the same; a picture that is no number is none.
        {"pictures that are no layers", 2, {"03.png", "3.PNG", "x3.png", "3.png.bak", "layers/3.png"}, false,
         "3 other pictures left out (\"03.png\", \"3.PNG\", \"layers/3.png\"): the layers are "
         "\"1.png\" to \"2.png\""},
        {"numbered past the count and spelled otherwise", 4, {"5.PNG", "06.png"}, false,
         "2 layer pictures left out (\"3.png\" to \"4.png\"): the header of \"run.gcode\" counts 2 layers; 2 other "
         "pictures left out (\"5.PNG\", \"06.png\"): the layers are \"1.png\" to \"2.png\""},
        {"no layer picture past the count, a text file", 2, {"notes.txt", "layers/"}, false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ArchiveMembers members = StandardArchive(solid(30, 20, Qt::green), patternLayers(r.pictures, 40, 30));
        // The header counts 2 layers, whatever number of pictures follows.
        members[0].second = GcodeHeader(2, 40, 30);
        for (const QString& name : r.more)
            members.append({name, members.last().second});
        if (r.badPreview)
            members[1].second = members[1].second.left(40);
        ASSERT_EQ(convert(120, members), ExportOk) << qPrintable(job.lastMessage());
        EXPECT_TRUE(r.note.isEmpty() || job.lastMessage().startsWith(r.note)) << qPrintable(job.lastMessage());
        // A row with no note expects an empty message, and a row with a note a non-empty one.
        EXPECT_EQ(r.note.isEmpty(), job.lastMessage().isEmpty()) << qPrintable(job.lastMessage());
        if (r.badPreview) {
            // The preview note comes first and the left-out layer note follows after "; ".
            EXPECT_TRUE(job.lastMessage().endsWith("; 1 layer picture left out (\"3.png\"): the header of \"run.gcode\" "
                                                   "counts 2 layers")) << qPrintable(job.lastMessage());
        }
        EXPECT_EQ(readOut(true).layerCodes.size(), 2);
    }
}

// The thumbnails a slicer writes beside the preview are no layers: an
// archive as such slicers write it converts without a note. Only a picture
// that could be a layer past the header's count is named, in any spelling
// or folder; one numbered within the count is no layer left out.
TEST_F(Conversion, ThumbnailsAreNoLayersLeftOut)
{
    const QString p6 = "1 layer picture left out (\"6.png\"): the header of \"run.gcode\" counts 5 layers";
    const struct { const char* what; QStringList more; QString note; } rows[] = {
        {"a second thumbnail", {"preview_cropping.png"}, ""},
        {"a thumbnail", {"thumbnail.png"}, ""},
        {"thumbnails in any case and folder",
         {"Preview_Cropping.PNG", "thumbnails/thumbnail.png", "thumb_0.png", "1x.png", ".png", "5a.png", "-6.png"}, ""},
        {"numbered within the count, spelled otherwise", {"05.png", "1.PNG", "layers/2.png", "0.png", "000.png"}, ""},
        {"6.png past a count of 5", {"6.png"}, p6},
        {"6.png past a count of 5, with the thumbnails", {"preview_cropping.png", "6.png", "thumbnail.png"}, p6},
        {"past the count in folders and spellings", {"preview_cropping.png", "Layers/6.PNG", "0007.png", "x\\8.png"},
         "3 other pictures left out (\"Layers/6.PNG\", \"0007.png\", \"x\\8.png\"): the layers are \"1.png\" to "
         "\"5.png\""},
        {"a number past any count", {"12345678901234567890.png"},
         "1 other picture left out (\"12345678901234567890.png\"): the layers are \"1.png\" to \"5.png\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ArchiveMembers members = StandardArchive(solid(30, 20, Qt::green), patternLayers(5, 40, 30));
        for (const QString& name : r.more)
            members.append({name, members.last().second});
        // The header is set after the extra names, so it stays member 0 with a count of 5.
        members[0].second = GcodeHeader(5, 40, 30);
        ASSERT_EQ(convert(120, members), ExportOk) << qPrintable(job.lastMessage());
        EXPECT_EQ(job.lastMessage(), r.note);
        // The layers are the archive's layers, whatever else it holds.
        const VxsFileContents vxs = readOut(true);
        ASSERT_EQ(vxs.layerCodes.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QVector<quint8> levels, expected;
            ASSERT_TRUE(DecodeLayerLevels(vxs.layerCodes[i], 4, 40 * 30, levels));
            const QImage layer = PatternLayer(40, 30, i);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                    expected << quint8(layer.constScanLine(y)[x] & 0xF0);
            EXPECT_EQ(levels, expected) << "layer " << i + 1;
        }
    }
}

TEST_F(Conversion, OutputOntoTheArchiveOrADeviceIsRefusedBeforeAnythingIsWritten)
{
    ASSERT_TRUE(WriteZipArchive(archive(), StandardArchive(QImage(), {solid(20, 10, Qt::white)})));
    const QByteArray before = ReadFileBytes(archive());
    const QString fifo = dir.filePath("device.vxs");
    // A FIFO as the output would block a writer, and must be refused before anything opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A symlink to the archive is refused just as the archive's own path is.
    ASSERT_TRUE(QFile::link(archive(), dir.filePath("link.zip")));
    for (const QString& target : {archive(), dir.filePath("link.zip"), fifo}) {
        EXPECT_EQ(run(30, target), ExportOutputFailed) << qPrintable(target);
        EXPECT_EQ(ReadFileBytes(archive()), before);
        // The FIFO must still be a FIFO, not replaced by a written file.
        EXPECT_FALSE(QFileInfo(fifo).isFile());
    }
    // A FIFO as the archive is refused, not opened (which would block).
    job.m_zipPath = fifo;
    // This calls the loader directly, so a FIFO archive is checked without a thread.
    EXPECT_EQ(job.LoadGcode_ChiTuBox(), ExportArchiveFailed);
    EXPECT_TRUE(job.lastMessage().contains("not a regular file"));
    job.m_zipPath = dir.filePath("absent.zip");
    EXPECT_EQ(job.LoadGcode_ChiTuBox(), ExportArchiveFailed);
}

TEST_F(Conversion, TheBudgetBoundsTheBytesInFlight)
{
    QVector<QImage> layers;
    // Twelve 16-bit RGBA layers with alpha 0, 20, … 220. They cost more than grey layers and
    // differ from one another.
    for (int i = 0; i < 12; ++i)
        layers << solid(256, 128, QColor(255, 255, 255, 20 * i), QImage::Format_RGBA64);
    const qint64 cost = LayerCodingPool::estimateLayerBytes(1, PngBytes(layers[0]), LayerCodingPool::Settings());
    std::atomic<qint64> peak{0};
    // A budget of exactly one layer's estimate allows only one layer in flight at a time.
    job.m_decodeBudget = cost; // one layer at a time
    // The observer gets the bytes in flight, and RaisePeak updates `peak` with them. The peak must
    // reach the budget exactly, not pass it.
    job.m_inFlightObserver = [&](qint64 bytes) { RaisePeak(peak, bytes); };
    frame = QSize(256, 128);
    ASSERT_EQ(convert(30, StandardArchive(QImage(), layers)), ExportOk) << qPrintable(job.lastMessage());
    EXPECT_EQ(peak.load(), cost);
}

TEST_F(Conversion, CompressImageOfAnEmptyImageCodesNothing)
{
    job.m_grayBits = 4;
    job.CompressImage(); // of an empty image
    EXPECT_TRUE(job.m_rleData.isEmpty());

    // A 4 x 2 black frame with only (2, 0) at 0xFF; the expected codes are those of that frame,
    // and the width is taken from the image.
    job.m_layerImage = solid(4, 2, Qt::black, QImage::Format_Grayscale8);
    job.m_layerImage.scanLine(0)[2] = 0xFF;
    job.CompressImage();
    EXPECT_EQ(job.m_imageWidth, 4);
    EXPECT_EQ(job.m_rleData, (QVector<unsigned char>{0x02, 0xF1, 0x05}));
}

// As a slice refuses a plate taller than the printer, a conversion refuses
// an archive whose layers stand taller than the block's height, before
// anything is written.
TEST_F(Conversion, AnArchiveTallerThanThePrinterIsRefusedBeforeAnythingIsWritten)
{
    const QByteArray layer = PngBytes(PatternLayer(40, 30, 1));
    const auto archiveOf = [&](int layers) {
        ArchiveMembers members{{"run.gcode", GcodeHeader(layers, 40, 30)}};
        for (int i = 1; i <= layers; ++i)
            members.append({QString::number(i) + ".png", layer});
        return members;
    };
    // distinctPara: layers of 0.05 mm, a height of 150 mm.
    ASSERT_EQ(convert(30, archiveOf(3001)), ExportTooTall);
    EXPECT_TRUE(job.lastMessage().endsWith(
        ": Too tall to print! its 3001 layers of 0.05 mm make 150.05 mm, more than the build height of Pellar30, 150 mm"))
        << qPrintable(job.lastMessage());
    // A refusal for height leaves no output file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"job.zip"});
    ASSERT_EQ(convert(30, archiveOf(3000)), ExportOk) << qPrintable(job.lastMessage());
    EXPECT_EQ(readOut(false).layerCodes.size(), 3000);
}

// An archive of as many layers as Slice makes of a plate exactly as tall as
// the printer converts: the last layer reaches up to half a layer past the
// build height, as it does in every file Slice writes. One more is refused.
TEST_F(Conversion, AnArchiveOfAsManyLayersAsSliceMakesConverts)
{
    // A 4 x 3 frame keeps thousands of layers cheap to write and convert.
    frame = QSizeF(4, 3);
    const QByteArray layer = PngBytes(PatternLayer(4, 3, 1));
    // 5,667 × 0.03 = 170.01 mm lies within half a layer (0.015) of 170, while 5,668 give 170.04.
    // Likewise 4,286 × 0.035 = 150.01 passes and 4,287 give 150.045.
    const struct { float thickness; float height; int layers; int result; } rows[] = {
        {0.03f, 170, 5667, ExportOk}, // 170.01 mm
        {0.03f, 170, 5668, ExportTooTall},
        {0.045f, 170, 3778, ExportOk}, // 170.01 mm
        {0.035f, 150, 4286, ExportOk}, // 150.01 mm
        {0.035f, 150, 4287, ExportTooTall},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(QString("%1 layers of %2 mm for %3 mm").arg(r.layers).arg(r.thickness).arg(r.height).toStdString());
        ArchiveMembers members{{"run.gcode", GcodeHeader(r.layers, 4, 3)}};
        for (int i = 1; i <= r.layers; ++i)
            members.append({QString::number(i) + ".png", layer});
        ASSERT_TRUE(WriteZipArchive(archive(), members));
        job.m_zipPath = archive();
        job.m_exportType = "ChiTuBox";
        job.m_exportPath = out();
        job.m_machineName = "Pellar30";
        job.m_machineCode = 30;
        job.m_grayBits = 4;
        job.m_para = distinctPara(frame);
        job.m_para.SliceThickness = r.thickness;
        job.m_para.MachineHeight = r.height;
        // Removing the output first makes the existence check below speak for this run only.
        QFile::remove(out());
        job.start();
        job.wait();
        EXPECT_EQ(job.lastResult(), r.result) << qPrintable(job.lastMessage());
        EXPECT_EQ(QFile::exists(out()), r.result == ExportOk);
        if (r.result == ExportOk) {
            EXPECT_EQ(readOut(false).layerCodes.size(), r.layers);
        }
    }
}

// A layer that alone needs more than the decode budget is refused, named,
// and never decoded (it once ran alone, whatever it cost).
TEST_F(Conversion, ALayerNeedingMoreThanTheBudgetIsRefused)
{
    QVector<QImage> layers = patternLayers(2, 40, 30);
    // A 16-bit RGBA layer costs more to decode than the grey ones before it.
    layers.append(solid(40, 30, QColor(255, 255, 255, 90), QImage::Format_RGBA64)); // costlier than the rest
    const qint64 grey = LayerCodingPool::estimateLayerBytes(1, PngBytes(layers[0]), LayerCodingPool::Settings());
    const qint64 costly = LayerCodingPool::estimateLayerBytes(1, PngBytes(layers[2]), LayerCodingPool::Settings());
    ASSERT_LT(grey, costly);
    // With the budget at one grey layer's cost, layers 1 and 2 fit but layer 3 cannot.
    job.m_decodeBudget = grey;
    ASSERT_EQ(convert(30, StandardArchive(QImage(), layers)), ExportLayerFailed);
    EXPECT_EQ(job.failedLayer(), 3);
    EXPECT_TRUE(job.lastMessage().startsWith("layer 3 (\"3.png\"): image of 40 x 30 pixels needs"))
        << qPrintable(job.lastMessage());
    EXPECT_FALSE(QFile::exists(out()));
}

// Pictures are decoded as PNG and nothing else, whatever image plugin would
// take them; the header's size and depth are judged before a pixel is.
TEST(ArchiveImages, OnlyPngIsDecodedAndItsHeaderIsJudgedFirst)
{
    const struct { const char* name; QByteArray bytes; QString says; } refused[] = {
        {"svgz", SvgzBytes(1), "not a PNG image (it holds gzip-compressed data"},
        {"svg", SvgBytes(), "not a PNG image (it holds XML text"},
        {"jpeg", JpegBytes(), "not a PNG image (it holds a JPEG image)"},
        {"gif", GifBytes(), "not a PNG image (it holds a GIF image)"},
        {"empty", QByteArray(), "not a PNG image (it is empty)"},
        {"signature only", QByteArray("\x89PNG\r\n\x1a\n", 8), "header is missing or damaged"},
        {"8192 x 8192, 16 bits", HugePng16(8192), "image of 8192 x 8192 pixels at 16 bits takes 513 MB to decode, more than the 256 MB allowed"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        QImage image;
        QString error;
        // The budget is 256 MiB, which the 8192-square 16-bit picture exceeds.
        EXPECT_FALSE(DecodeArchiveImage(r.bytes, image, error, qint64(256) << 20));
        EXPECT_TRUE(error.contains(r.says)) << qPrintable(error);
        EXPECT_TRUE(image.isNull());
    }
    // A PNG within the budget decodes; its header says what it costs.
    const QByteArray png = HugePng16(64);
    PngHeader header;
    QString error;
    ASSERT_TRUE(ReadPngHeader(png, header, error)) << qPrintable(error);
    EXPECT_EQ(header.size, QSize(64, 64));
    // 64 × 64 pixels × 8 bytes for 16-bit RGBA is 32,768 bytes.
    EXPECT_EQ(PngDecodedBytes(header), 64 * 64 * 8);
    EXPECT_TRUE(PngHasAlpha(header));
    EXPECT_GT(PngReaderBytes(header), PngDecodedBytes(header));
    QImage image;
    // The reader's estimate is the exact budget needed: it passes here, and one byte less fails
    // below.
    ASSERT_TRUE(DecodeArchiveImage(png, image, error, PngReaderBytes(header))) << qPrintable(error);
    EXPECT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(image.sizeInBytes(), PngDecodedBytes(header));
    EXPECT_FALSE(DecodeArchiveImage(png, image, error, PngReaderBytes(header) - 1));
    // A refused decode leaves no image behind.
    EXPECT_TRUE(image.isNull());
}

} // namespace

namespace {

QByteArray bigEndianBytes(quint32 v)
{
    // The most significant byte comes first, as PNG integers are stored.
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// What Qt's own PNG reader makes of the whole data.
QImage readWhole(const QByteArray& bytes)
{
    QImage image;
    // Qt's reader takes the whole data, text chunks included, and serves as the reference here.
    image.loadFromData(bytes, "PNG");
    return image;
}

} // namespace

// Ordinary pictures decode as Qt's reader decodes the whole data: the same
// pixels, format, colour space (grey levels follow it), resolution and
// offset. Only their texts stay behind.
TEST(ArchiveImages, OrdinaryPicturesDecodeAsTheWholeDataDecodes)
{
    const auto pattern = PatternPicture;
    QImage palette = pattern(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
    QImage seeThroughPalette = pattern(QImage::Format_ARGB32).convertToFormat(QImage::Format_Indexed8);
    const QImage mono = MonoPicture();
    const QImage grey16 = Grey16Picture();
    QImage linear = pattern(QImage::Format_RGB32);
    linear.setColorSpace(QColorSpace::SRgbLinear);
    QImage placed = pattern(QImage::Format_RGB32);
    placed.setDotsPerMeterX(11811);
    placed.setDotsPerMeterY(5000);
    placed.setOffset(QPoint(3, -4));
    QImage described = pattern(QImage::Format_ARGB32);
    described.setText("Software", "a slicer");
    described.setText("Comment", QString(3000, QLatin1Char('c')));
    const QByteArray rgb = PngBytes(pattern(QImage::Format_RGB32));
    const QByteArray grey = PngBytes(PatternLayer(29, 17, 1));

    const struct { const char* name; QByteArray png; } rows[] = {
        {"grey", grey},
        {"grey, 16 bits", PngBytes(grey16)},
        {"grey with a transparent level", PngWithChunk(grey, "tRNS", QByteArray("\0\x28", 2))},
        {"one bit", PngBytes(mono)},
        {"colour", rgb},
        {"colour with alpha", PngBytes(pattern(QImage::Format_ARGB32))},
        {"colour with alpha, 16 bits", PngBytes(pattern(QImage::Format_RGBA64))},
        {"palette", PngBytes(palette)},
        {"palette with transparency", PngBytes(seeThroughPalette)},
        {"linear colour profile", PngBytes(linear)},
        {"gamma 1.0", PngWithChunk(rgb, "gAMA", bigEndianBytes(100000))},
        {"gamma 1.0 on grey", PngWithChunk(grey, "gAMA", bigEndianBytes(100000))},
        {"sRGB intent and chromaticities", PngWithChunk(PngWithChunk(rgb, "sRGB", QByteArray(1, '\0')), "cHRM",
                                                        bigEndianBytes(31270) + bigEndianBytes(32900) +
                                                            bigEndianBytes(64000) + bigEndianBytes(33000) +
                                                            bigEndianBytes(30000) + bigEndianBytes(60000) +
                                                            bigEndianBytes(15000) + bigEndianBytes(6000))},
        {"resolution and offset", PngBytes(placed)},
        {"texts Qt writes", PngBytes(described)},
        {"texts and profiles of another writer", PngWithTextChunks(rgb, 9, 100000)},
        {"a time stamp after the pixels", PngWithChunk(rgb, "tIME", QByteArray(7, '\1'), true)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QImage whole = readWhole(r.png);
        ASSERT_FALSE(whole.isNull());
        QImage image;
        QString error;
        ASSERT_TRUE(DecodeArchiveImage(r.png, image, error)) << qPrintable(error);
        EXPECT_EQ(image.format(), whole.format());
        // The comparison covers format and pixels. The conversions below also check grey and
        // colour renderings.
        EXPECT_TRUE(image == whole);
        EXPECT_TRUE(image.colorSpace() == whole.colorSpace());
        EXPECT_TRUE(image.convertToFormat(QImage::Format_Grayscale8) == whole.convertToFormat(QImage::Format_Grayscale8));
        EXPECT_TRUE(image.convertToFormat(QImage::Format_RGB32) == whole.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(QList<int>({image.dotsPerMeterX(), image.dotsPerMeterY()}),
                  QList<int>({whole.dotsPerMeterX(), whole.dotsPerMeterY()}));
        EXPECT_EQ(image.offset(), whole.offset());
        // The decoder drops texts, even where Qt's reader keeps them.
        EXPECT_TRUE(image.textKeys().isEmpty()) << qPrintable(image.textKeys().join(','));
    }
}

// A broken chunk structure is refused, each with its reason: before the
// image data by the header's read already, after them by the decoding.
TEST(ArchiveImages, ABrokenChunkStructureIsRefused)
{
    const QByteArray png = PngBytes(PatternLayer(30, 20, 3));
    auto withLength = [](QByteArray bytes, int at, quint32 length) {
        return bytes.replace(at, 4, bigEndianBytes(length));
    };
    // The offset of the first IDAT's length field, four bytes before its type.
    const int idat = png.indexOf("IDAT") - 4;
    // The tEXt chunk sits right after IHDR, so its length field is at offset 33.
    const QByteArray text = PngWithChunk(png, "tEXt", "Comment\0words");
    const struct { const char* name; QByteArray bytes; bool headerRead; QString says; } rows[] = {
        {"pixel data longer than the data", withLength(png, idat, 0x7fffff00u), true,
         "not a complete PNG image (it ends before its end chunk)"},
        {"a text past the end", withLength(text, 33, 0xffffffffu), false,
         "not a PNG image this program reads (PNG unsigned integer out of range)"},
        {"no end chunk", png.left(png.size() - 12), true, "not a complete PNG image (it ends before its end chunk)"},
        {"cut in a chunk's length", png.left(png.size() - 10), true,
         "not a complete PNG image (it ends before its end chunk)"},
        {"cut before the image data", png.left(idat + 6), false,
         "not a complete PNG image (it ends before its image data)"},
        {"cut in the image data", png.left(idat + 20), true, "not a complete PNG image (it ends before its last row)"},
        {"a chunk without a type", PngWithChunk(png, "zT1t", "x"), false,
         "not a PNG image this program reads (zT[31]t: invalid chunk type)"},
        {"an unknown critical chunk", PngWithChunk(png, "ABCD", "x"), false,
         "not a PNG image this program reads (ABCD: unhandled critical chunk)"},
        {"a damaged header", PngClaimingSize(png, 0, 20), false,
         "not a PNG image this program reads (Invalid IHDR data)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PngHeader header;
        QString error;
        // Whether the header read succeeds shows how far each damage lets reading go;
        // DecodeArchiveImage refuses them all.
        EXPECT_EQ(ReadPngHeader(r.bytes, header, error), r.headerRead) << qPrintable(error);
        QImage image;
        EXPECT_FALSE(DecodeArchiveImage(r.bytes, image, error));
        EXPECT_EQ(error, r.says);
        EXPECT_TRUE(image.isNull());
    }
}
