/*
 * Builds hostile inputs for the converter's tests. Among them are Pellar30 slicer archives whose
 * members are replaced by SVG, gzip, JPEG or GIF data, PNGs too large to decode, and PNGs whose
 * image data or text chunks unpack to gigabytes. It also builds VXS print files for the wrong
 * machine or too tall for the printer. The byte builders in the anonymous namespace produce whole
 * files. `archive`, `replaced`, `edited` and `vxs` return writer closures that build a source only
 * when called with a path. HostileSources pairs each writer with the file name, model, outcome and
 * note parts a run should show. deflateStream packs its input piece by piece, so SvgzBytes never
 * holds its unpacked text whole.
 */
#include "hostile_sources.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <utility>

namespace {

// Deflates what `next` hands out (an empty piece ends it); `gzip` wraps
// the stream as gzip, else as zlib.
QByteArray deflateStream(const std::function<QByteArray()>& next, bool gzip, int strategy = Z_DEFAULT_STRATEGY)
{
    // Zero-initialising leaves zalloc, zfree and opaque null, which makes zlib use its default
    // allocator.
    z_stream z{};
    // A windowBits of 31 (15 plus 16) asks zlib for a gzip wrapper and 15 for a zlib wrapper.
    // Level 9 and memLevel 9 are the highest. If setup fails, the caller gets an empty array.
    if (deflateInit2(&z, 9, Z_DEFLATED, gzip ? 31 : 15, 9, strategy) != Z_OK)
        return QByteArray();
    QByteArray out;
    // Each deflate call writes at most these 64 KiB; the loop below appends them and reuses the
    // buffer.
    char buffer[1 << 16];
    for (;;) {
        const QByteArray piece = next();
        // An empty piece carries no input and turns the call into Z_FINISH, which writes the last
        // block and the trailer.
        const int flush = piece.isEmpty() ? Z_FINISH : Z_NO_FLUSH;
        // zlib declares next_in non-const, hence the const_cast; deflate only reads through it.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        z.avail_in = uInt(piece.size());
        int rc = Z_OK;
        // The output is drained until deflate leaves room in the buffer. Under Z_NO_FLUSH, spare
        // room means all of the piece was taken, so the piece can go out of scope. Under Z_FINISH
        // the loop goes on until Z_STREAM_END, because the trailer may need several calls.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            // Only the bytes deflate produced are kept: the buffer size less what it left unused.
            out.append(buffer, int(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    // deflateEnd frees zlib's state. The stream was already finished by Z_FINISH, so nothing is
    // lost.
    deflateEnd(&z);
    return out;
}

// Appends one PNG chunk in wire order: the big-endian length of `data` alone, the four type
// letters, the data, then a CRC-32 over type and data. `type` must supply at least four
// characters.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    uchar length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(reinterpret_cast<const char*>(length), 4);
    // The checksum covers the type and the data but not the length, so the two are joined before
    // crc32 runs.
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    uchar crc[4];
    // Passing 0 as the running value starts a fresh CRC-32 for this chunk.
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                          crc);
    png.append(reinterpret_cast<const char*>(crc), 4);
}

// The frame declared here, 1440 x 2560, matches the Pellar30 layer frame, so only the content can
// give the picture away.
const char* const kSvgHead = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1440\" "
                             "height=\"2560\">\n";

// Coordinates wrap at the frame's edges, so every rectangle lies inside it. For example, i = 1500
// gives x = 60 and y = 1500.
QByteArray rects(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "<rect x=\"" + QByteArray::number(i % 1440) + "\" y=\"" + QByteArray::number(i % 2560) +
                "\" width=\"3\" height=\"2\" fill=\"#fff\"/>\n";
    return text;
}

// A Pellar30 archive: its check row in the header, `layers` 1440 x 2560
// layers (1 bit, one lit pixel), a small preview.
ArchiveMembers pellar30Archive(int layers, int pictures = -1)
{
    // Only the layer count varies (%1). The case notes quote this 170 mm machine height and the
    // 0.05 mm layer height.
    const QByteArray header = QStringLiteral(";fileName:part\n;machineX:68.04\n;machineY:120.96\n;machineZ:170\n"
                                             ";resolutionX:1440\n;resolutionY:2560\n;layerHeight:0.05\n"
                                             ";totalLayer:%1\nG21\nG90\n")
                                  .arg(layers)
                                  .toLatin1();
    // The order is run.gcode, then preview.png, then 1.png onward. The cases index by it: m[1] is
    // the preview and m[3] is "2.png".
    ArchiveMembers members{{"run.gcode", header}};
    QImage preview(64, 48, QImage::Format_RGB32);
    preview.fill(QColor(40, 80, 160));
    members.append({"preview.png", PngBytes(preview)});
    QImage layer(1440, 2560, QImage::Format_Mono);
    layer.fill(0);
    layer.setPixel(700, 1200, 1);
    // One encoded layer is shared by every layer member. A 4,000-layer archive therefore costs one
    // PNG to build.
    const QByteArray png = PngBytes(layer);
    // A negative `pictures` writes one picture per counted layer. Any other value lets the
    // pictures differ from the header's count.
    for (int i = 1; i <= (pictures < 0 ? layers : pictures); ++i)
        members.append({QString::number(i) + ".png", png});
    return members;
}

std::function<bool(const QString&)> archive(const std::function<void(ArchiveMembers&)>& edit, int layers = 3)
{
    // Capturing by value keeps `edit` alive after the caller returns. The archive is built afresh
    // on each call, and the result is WriteZipArchive's.
    return [=](const QString& path) {
        ArchiveMembers members = pellar30Archive(layers);
        // A null edit (as in the tall case) writes the archive as built.
        if (edit)
            edit(members);
        return WriteZipArchive(path, members);
    };
}

// The member `name` of an archive made as above, replaced by `bytes`.
std::function<bool(const QString&)> replaced(const QString& name, const std::function<QByteArray()>& bytes)
{
    // Every member named exactly `name` is replaced, and a name that matches none leaves the
    // archive unchanged. `bytes` runs only when the writer does, so large payloads are built late.
    return archive([=](ArchiveMembers& members) {
        for (auto& m : members)
            if (m.first == name)
                m.second = bytes();
    });
}

// The member `name` of an archive made as above, changed by `edit`.
std::function<bool(const QString&)> edited(const QString& name, const std::function<QByteArray(const QByteArray&)>& edit)
{
    // `edit` receives the member's current bytes, so it can add to a valid picture rather than
    // replace it.
    return archive([=](ArchiveMembers& members) {
        for (auto& m : members)
            if (m.first == name)
                m.second = edit(m.second);
    });
}

std::function<bool(const QString&)> vxs(int code, int width, int height, float thickness, int layers)
{
    // The whole file is built in memory before it is written.
    return [=](const QString& path) {
        QFile f(path);
        const QByteArray bytes = VxsSource(code, width, height, thickness, layers);
        // Success needs both the open and a write of every byte. The QFile closes as it leaves
        // scope.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
}

} // namespace

// Pieces go out as the head once, then `body` until `left` falls to zero or below, then the
// closing tag once, then an empty piece to finish. The unpacked text therefore passes `megabytes`
// MiB by at most one body.
QByteArray SvgzBytes(int megabytes)
{
    const QByteArray body = rects(200); // repeats within the window: packs small
    // The value is widened to 64 bits before the shift, so 64 MB gives 67,108,864 without int
    // overflow.
    qint64 left = qint64(megabytes) << 20;
    bool head = true, tail = true;
    // true selects the gzip wrapper, which is what makes the data an svgz.
    return deflateStream(
        [&]() -> QByteArray {
            if (head) {
                head = false;
                return kSvgHead;
            }
            if (left > 0) {
                left -= body.size();
                return body;
            }
            if (tail) {
                tail = false;
                return "</svg>\n";
            }
            // The empty piece tells deflateStream to finish the stream.
            return QByteArray();
        },
        true);
}

QByteArray SvgBytes()
{
    // Unlike SvgzBytes, this text is plain and complete: 20,000 rectangles with no compression.
    return kSvgHead + rects(20000) + "</svg>\n";
}

QByteArray GifBytes()
{
    QByteArray gif("GIF89a");
    // GIF fields are little-endian, low byte first. 1440 is written as 0xA0 then 0x05, and 2560 as
    // 0x00 then 0x0A.
    const auto le16 = [&](int v) { gif.append(char(v & 0xFF)).append(char(v >> 8)); };
    le16(1440);
    le16(2560);
    gif.append("\x80\x00\x00", 3);            // a table of two colours
    gif.append("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif.append('\x2C');                        // one image of 1 x 1 at the origin
    le16(0);
    le16(0);
    le16(1);
    le16(1);
    gif.append('\x00');
    gif.append("\x02\x02\x44\x01\x00", 5);     // its pixel: colour 0
    // The trailer byte that ends a GIF stream.
    gif.append('\x3B');
    return gif;
}

QByteArray JpegBytes()
{
    // This is an RGB picture with one white pixel, so the data are a real, decodable JPEG of the
    // full frame.
    QImage image(1440, 2560, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(700, 1200, qRgb(255, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The JPEG comes from Qt's image plugin. If saving fails, the buffer and the result stay
    // empty.
    image.save(&buffer, "JPG");
    return bytes;
}

// At 16 bits RGBA each pixel takes 8 bytes. 8192 square is 536,870,912 bytes of pixels, yet the
// rows of zeros pack small under Z_RLE. Rows are produced one at a time, so that size is never
// held.
QByteArray HugePng16(int side)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // IHDR holds 13 bytes: width, height, depth, colour type, then the compression, filter and
    // interlace methods, which stay 0.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(side), reinterpret_cast<uchar*>(ihdr.data()));
    qToBigEndian<quint32>(quint32(side), reinterpret_cast<uchar*>(ihdr.data()) + 4);
    ihdr[8] = 16; // bits
    ihdr[9] = 6;  // RGBA
    appendChunk(png, "IHDR", ihdr);
    // Each row is filter byte 0 (no filter) followed by side × 8 zero bytes; for 8192 that is
    // 65,537 bytes.
    const QByteArray row(1 + side * 8, '\0'); // filter byte, then pixels
    // The post-decrement yields `row` exactly `side` times, then an empty piece that finishes the
    // stream.
    int rows = side;
    // PNG wants a zlib wrapper, hence false. All the rows go into one IDAT chunk.
    appendChunk(png, "IDAT", deflateStream([&] { return rows-- > 0 ? row : QByteArray(); }, false, Z_RLE));
    // An empty IEND chunk closes the file.
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray PngWithRunOnData(int width, int height, int megabytes)
{
    // Zeros packed a megabyte at a time, each piece ended by a full flush:
    // it refers to nothing before it, so the same bytes may stand again.
    constexpr int kPiece = 1 << 20;
    // The input is one MiB of zeros, packed twice: the first call's output also carries the zlib
    // header.
    const QByteArray zeros(kPiece, '\0');
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        return QByteArray();
    // Only two pieces are ever deflated. The stream below is one copy of the first, then as many
    // copies of the second as fit.
    QByteArray pieces[2];
    for (QByteArray& piece : pieces) {
        // deflateBound plus slack lets a single deflate call hold all of a piece's output,
        // including the flush marker.
        piece.resize(int(deflateBound(&z, kPiece)) + 64);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = kPiece;
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = uInt(piece.size());
        // Z_FULL_FLUSH ends on a byte boundary and resets the history. The second piece therefore
        // refers to nothing earlier, and copies of it in a row still unpack.
        deflate(&z, Z_FULL_FLUSH);
        // The array is trimmed to the bytes deflate produced.
        piece.resize(piece.size() - int(z.avail_out));
    }
    // The stream is never finished by zlib; its final block and checksum are written by hand
    // below.
    deflateEnd(&z);
    // The first piece holds the stream's header, the second only zeros.
    QByteArray stream = pieces[0];
    // `count` is the number of one-MiB runs of zeros in the stream, the first piece included. The
    // checksum below depends on it.
    qint64 count = 1;
    // Copies are added while the stream stays within `megabytes` MiB. For 16 that gives roughly 16
    // MiB packed.
    while (stream.size() + pieces[1].size() <= qint64(megabytes) << 20) {
        stream += pieces[1];
        ++count;
    }
    // A last empty block, then the checksum of all those zeros.
    stream.append("\x03\x00", 2);
    uchar adler[4];
    // The Adler-32 of N zeros has A = 1 (zeros add nothing) and B = N mod 65521. For count = 2, N
    // = 2,097,152 and B = 480, so the word is 0x01E00001. The product is taken in 64 bits.
    qToBigEndian<quint32>(quint32((count * kPiece % 65521) << 16 | 1), adler);
    stream.append(reinterpret_cast<const char*>(adler), 4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), reinterpret_cast<uchar*>(ihdr.data()));
    qToBigEndian<quint32>(quint32(height), reinterpret_cast<uchar*>(ihdr.data()) + 4);
    // Colour type stays 0 (grey), so each row is 1 + width bytes. For 1440 x 2560 that is 2560 ×
    // 1441 = 3,688,960 bytes, and for 64 x 48 it is 3,120. These are the numbers the notes quote,
    // far below what the stream unpacks to.
    ihdr[8] = 8; // bits, grey
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", stream);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray ZlibBytes(const QByteArray& bytes)
{
    // std::exchange returns the flag's old value and sets it. The first call hands out `bytes` and
    // the second an empty piece; empty input simply finishes at once.
    bool given = false;
    return deflateStream([&] { return std::exchange(given, true) ? QByteArray() : bytes; }, false);
}

// `png` must begin with its IHDR chunk right after the signature and end with a bare IEND chunk.
// The offsets below assume both.
QByteArray PngWithChunk(const QByteArray& png, const char* type, const QByteArray& data, bool afterPixels)
{
    QByteArray chunk;
    // Built through appendChunk, the chunk gets its length and checksum right whatever `type` is,
    // so only its type or position can make it wrong.
    appendChunk(chunk, type, data);
    // The image header ends at byte 33; the end chunk takes the last 12.
    return QByteArray(png).insert(afterPixels ? png.size() - 12 : 33, chunk);
}

QByteArray PngWithTextChunks(const QByteArray& png, int count, int unpacked)
{
    // Each kind packed once: a run of one letter packs a thousandfold.
    const QByteArray text = ZlibBytes(QByteArray(unpacked, 'A'));
    // An sRGB profile stretched to that size, stated in its first bytes.
    QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    // The profile is padded with zeros up to `unpacked`. qMax keeps it from shrinking when
    // `unpacked` is below the real profile's size.
    profile.append(QByteArray(qMax(0, unpacked - profile.size()), '\0'));
    // The profile's first four bytes hold its size, big-endian, so the padded profile still states
    // its own length.
    qToBigEndian<quint32>(quint32(profile.size()), reinterpret_cast<uchar*>(profile.data()));
    // Packed once and shared by every iCCP chunk, like `text` for the text chunks.
    const QByteArray packedProfile = ZlibBytes(profile);
    QByteArray before, after;
    for (int i = 0; i < count; ++i) {
        // Only the iTXt chunks (i % 3 == 2) go after the pixels. For 140 chunks that is 46 after
        // and 94 before.
        QByteArray& into = i % 3 == 2 ? after : before;
        switch (i % 3) {
        // zTXt is the keyword, a NUL, then compression method 0 and the zlib text; the 9 bytes are
        // 7 letters, the NUL and the method.
        case 0: appendChunk(into, "zTXt", QByteArray("Comment\0\0", 9) + text); break;
        // iCCP has the same layout as zTXt: profile name, NUL, method 0, then the packed profile.
        case 1: appendChunk(into, "iCCP", QByteArray("profile\0\0", 9) + packedProfile); break;
        // iTXt uses 16 bytes: "Description" (11), NUL, compressed flag 1, method 0, then an empty
        // language tag and an empty translated keyword, each ended by a NUL.
        default: appendChunk(into, "iTXt", QByteArray("Description\0\1\0\0\0", 16) + text); break;
        }
    }
    // `after` is inserted first, near the end, so inserting `before` at offset 33 afterwards does
    // not shift where `after` went.
    return QByteArray(png).insert(png.size() - 12, after).insert(33, before);
}

QByteArray VxsSource(int machineCode, int width, int height, float thicknessMm, int layers)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    // Every word and float goes out little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    // Without this QDataStream writes floats as 8-byte doubles, and the 34 parameters would be
    // twice their size.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out.writeRawData("Vexmor3D", 8);
    // These five words follow the magic; the fifth, 34, is the number of floats written next.
    for (qint32 v : {-16777215, 1, machineCode, 0, 34})
        out << v;
    for (int i = 0; i < 34; ++i)
        out << (i == 2 ? float(width) : i == 3 ? float(height) : i == 4 ? thicknessMm : 1.0f);
    out << qint32(layers) << qint32(4) << qint32(0) << qint32(0);
    if (machineCode == 120)
        out << qint32(0); // an empty PNG block
    // One white run over the frame: level 15, then the count less one in digits of 4 bits.
    QByteArray code;
    // The run length less one is emitted as 4-bit digits, most significant first, by prepending
    // the low digit each time. For 1440 x 2560, 3,686,399 is 0x383FFF, giving 3, 8, 3, F, F, F. A
    // 1 x 1 frame gives n = 0 and no digits.
    for (quint64 n = quint64(width) * height - 1; n; n >>= 4)
        code.prepend(char(n & 0xF));
    // Prepended last, so this byte comes before the digits.
    code.prepend(char(0xF1));
    // A layer record is the code's byte count as a little-endian qint32, followed by the code. The
    // same record serves every layer.
    QByteArray record(4, '\0');
    qToLittleEndian<qint32>(code.size(), reinterpret_cast<uchar*>(record.data()));
    record += code;
    // A single reserve avoids repeated growth. At 1,000,000 layers of 11-byte records the file is
    // about 11 MB.
    b.reserve(b.size() + record.size() * layers);
    for (int i = 0; i < layers; ++i)
        b += record;
    return b;
}

// Each entry gives a description, file name, model, writer, whether a file is written, and the
// note parts to expect. Some entries also set the tool-only flag and a processor-seconds limit.
// Non-PNG data as a layer refuses the job and names the layer; as the preview it only drops the
// preview.
QVector<HostileSource> HostileSources()
{
    const QString p30 = QStringLiteral("Pellar30");
    // The parenthesis stays open so the expected text matches as a prefix, however the message
    // goes on after the data's kind.
    const auto notPng = [](const char* what) { return QStringLiteral("not a PNG image (it holds %1").arg(what); };
    return {
        {"an svgz as a layer", "svgz_layer.zip", p30, replaced("2.png", [] { return SvgzBytes(64); }), false,
         {"layer 2 (\"2.png\"): " + notPng("gzip-compressed data")}},
        {"an svgz as the preview", "svgz_preview.zip", p30, replaced("preview.png", [] { return SvgzBytes(64); }), true,
         {"preview dropped: \"preview.png\": " + notPng("gzip-compressed data")}},
        {"six svgz layers side by side", "svgz_six.zip", p30,
         archive(
             [](ArchiveMembers& m) {
                 // One svgz is built and shared by all six layer members. The note expects the job
                 // to stop at layer 1.
                 const QByteArray svgz = SvgzBytes(16);
                 for (auto& member : m)
                     if (member.first != "run.gcode" && member.first != "preview.png")
                         member.second = svgz;
             },
             6),
         false, {"layer 1 (\"1.png\"): " + notPng("gzip-compressed data")}},
        {"an SVG as a layer", "svg_layer.zip", p30, replaced("2.png", SvgBytes), false,
         {"layer 2 (\"2.png\"): " + notPng("XML text")}},
        {"an SVG as the preview", "svg_preview.zip", p30, replaced("preview.png", SvgBytes), true,
         {"preview dropped: \"preview.png\": " + notPng("XML text")}},
        {"a JPEG as a layer", "jpeg_layer.zip", p30, replaced("3.png", JpegBytes), false,
         {"layer 3 (\"3.png\"): " + notPng("a JPEG image")}},
        {"a JPEG as the preview", "jpeg_preview.zip", p30, replaced("preview.png", JpegBytes), true,
         {"preview dropped: \"preview.png\": " + notPng("a JPEG image")}},
        {"a GIF as a layer", "gif_layer.zip", p30, replaced("1.png", GifBytes), false,
         {"layer 1 (\"1.png\"): " + notPng("a GIF image")}},
        {"a GIF as the preview", "gif_preview.zip", p30, replaced("preview.png", GifBytes), true,
         {"preview dropped: \"preview.png\": " + notPng("a GIF image")}},
        {"an 8192 x 8192 16-bit preview", "huge_preview.zip", p30,
         replaced("preview.png", [] { return HugePng16(8192); }), true,
         {"preview dropped: \"preview.png\": image of 8192 x 8192 pixels at 16 bits needs"}},
        {"140 text and colour-profile chunks of 7.9 MB unpacked in a layer", "text_layer.zip", p30,
         replaced("1.png",
                  [] {
                      // In colour, as the profiles are.
                      QImage layer(1440, 2560, QImage::Format_RGB32);
                      layer.fill(Qt::black);
                      layer.setPixel(700, 1200, qRgb(255, 255, 255));
                      // 140 chunks, each unpacking to 7.9 MB, in a real colour layer. The job must
                      // write its file with no note at all.
                      return PngWithTextChunks(PngBytes(layer), 140, 7900000);
                  }),
         true, {}},
        {"140 text and colour-profile chunks of 7.9 MB unpacked in the preview", "text_preview.zip", p30,
         edited("preview.png", [](const QByteArray& png) { return PngWithTextChunks(png, 140, 7900000); }), true,
         {}},
        {"pictures past the count in each spelling", "past.zip", p30,
         archive([](ArchiveMembers& m) {
             // The last member is 3.png. Its bytes are copied under names past a count of 3, but
             // only "4.png" is spelled as a layer.
             const QByteArray layer = m.last().second;
             // The remaining three names are reported as other pictures, not as layers left out.
             for (const char* name : {"4.png", "5.PNG", "04.png", "layers/6.png"})
                 m.append({name, layer});
         }),
         true,
         {"1 layer picture left out (\"4.png\"): the header of \"run.gcode\" counts 3 layers",
          "3 other pictures left out (\"5.PNG\", \"04.png\", \"layers/6.png\"): the layers are \"1.png\" to "
          "\"3.png\""}},
        {"4,000 layers of 50 um (200 mm) for a 170 mm printer", "tall.zip", p30, archive(nullptr, 4000), false,
         {"Too tall to print! its 4000 layers of 0.05 mm make 200.00 mm, more than the build height of Pellar30, "
          "170 mm"}},
        {"a Pellar30 file as Pellar120", "p30.vxs120", "Pellar120", vxs(30, 1440, 2560, 0.05f, 3), false,
         {"Wrong printer! the source is a print file of machine code 30 (R20, Pellar30); Pellar120 prints only files "
          "of its own code 120"}},
        {"a Pellar120 file as Pellar30", "p120.vxs30", p30, vxs(120, 1440, 2560, 0.05f, 3), false,
         {"machine code 120 (Pellar120); Pellar30 prints only files of its own code 30"}},
        {"a Pellar4K file as Pellar4Kmono", "p4k.vxs4k", "Pellar4Kmono", vxs(4000, 3840, 6480, 0.05f, 3), false,
         {"machine code 4000 (Pellar4K); Pellar4Kmono prints only files of its own code 4500"}, true},
        {"20,000 layers of 50 um (1 m)", "metre.vxs30", p30, vxs(30, 1440, 2560, 0.05f, 20000), false,
         {"Too tall to print! its 20000 layers of 0.05 mm make 1000.00 mm, more than the build height of Pellar30, "
          "170 mm"}},
        {"1,000,000 layers of 10 um (10 m)", "ten.vxs30", p30, vxs(30, 1440, 2560, 0.01f, 1000000), false,
         {"its 1000000 layers of 0.01 mm make 10000.00 mm, more than the build height of Pellar30, 170 mm"}},
        {"3,400 layers of 50 um: the printer's 170 mm to the layer", "full.vxs30", p30,
         vxs(30, 1440, 2560, 0.05f, 3400), true, {}},
        // As many layers as Slice makes of a plate as tall as the printer:
        // the last one's middle lies below the top, its top above it.
        {"5,667 layers of 30 um (170.01 mm): as Slice makes 170 mm", "slice30.vxs30", p30,
         vxs(30, 1440, 2560, 0.03f, 5667), true, {}},
        {"5,668 layers of 30 um", "over30.vxs30", p30, vxs(30, 1440, 2560, 0.03f, 5668), false,
         {"Too tall to print! its 5668 layers of 0.03 mm make 170.04 mm, more than the build height of Pellar30, "
          "170 mm"}},
        // The thumbnails such slicers write beside the preview are no layers.
        {"a second thumbnail", "cropping.zip", p30,
         archive([](ArchiveMembers& m) { m.append({"preview_cropping.png", m[1].second}); }), true, {}},
        {"a thumbnail", "thumbnail.zip", p30,
         archive([](ArchiveMembers& m) { m.insert(2, {"thumbnail.png", m[1].second}); }), true, {}},
        // The reader would unpack all of it after the last row: minutes a picture.
        {"a layer whose image data unpack to 16 GB", "runon_layer.zip", p30,
         archive([](ArchiveMembers& m) { m[3].second = PngWithRunOnData(1440, 2560, 16); }, 5), false,
         {"layer 2 (\"2.png\"): its image data unpack to more than the 3688960 bytes of its 1440 x 2560 pixels"},
         false, 20},
        {"a preview whose image data unpack to 16 GB", "runon_preview.zip", p30,
         replaced("preview.png", [] { return PngWithRunOnData(64, 48, 16); }), true,
         {"preview dropped: \"preview.png\": its image data unpack to more than the 3120 bytes of its 64 x 48 "
          "pixels"},
         false, 20},
        {"6.png past a count of 5, beside the thumbnails", "six.zip", p30,
         archive(
             [](ArchiveMembers& m) {
                 // With a count of 5, m.last() is 5.png.
                 const QByteArray layer = m.last().second;
                 // m[1] is the preview. The thumbnail name brings no note; only 6.png does.
                 m.append({"preview_cropping.png", m[1].second});
                 m.append({"6.png", layer});
             },
             5),
         true, {"1 layer picture left out (\"6.png\"): the header of \"run.gcode\" counts 5 layers"}},
    };
}
