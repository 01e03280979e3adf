#include "printfile/pngrows.h"
#include "printfile/pngchunks.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Chunk {
    qint64 offset, size; // size with length, type and checksum
    bool keep;           // the PNG reader is given it
};

bool isType(const QByteArray& bytes, const Chunk& c, const char* type)
{
    return std::memcmp(bytes.constData() + c.offset + 4, type, 4) == 0;
}

// The chunk's checksum is that of its type and data.
bool checksumHolds(const QByteArray& bytes, const Chunk& c)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + c.offset;
    return quint32(crc32(0, p + 4, uInt(c.size - 8))) == qFromBigEndian<quint32>(p + c.size - 4);
}

// The format Qt's PNG reader decodes a kind of picture to.
QImage::Format formatOf(const PngHeader& h)
{
    const bool keyed = h.transparency;
    switch (h.colorType) {
    case 0:
        if (h.bitDepth == 1)
            return QImage::Format_Mono;
        if (h.bitDepth == 16)
            return keyed ? QImage::Format_RGBA64 : QImage::Format_Grayscale16;
        return h.bitDepth == 8 && !keyed ? QImage::Format_Grayscale8 : QImage::Format_Indexed8;
    case 2:
        if (h.bitDepth == 8)
            return keyed ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        return keyed ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
    case 3:
        return h.bitDepth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    case 4:
    case 6:
        return h.bitDepth == 8 ? QImage::Format_ARGB32 : QImage::Format_RGBA64;
    default:
        return QImage::Format_Invalid;
    }
}

// How the rows hold a picture's samples, and the sample values that mark a
// grey or colour pixel transparent.
struct Samples {
    int colorType = 0;
    int depth = 0;
    int channels = 1;
    quint16 key[3] = {0, 0, 0};
    // Colours of a palette picture's table: the reader sets an index past
    // them to 0.
    int colours = 256;
    int bitsPerPixel() const { return channels * depth; }
    // Bytes between a byte and the one its filter refers to.
    int filterStep() const { return std::max(1, bitsPerPixel() / 8); }
    qint64 rowBytes(qint64 width) const { return (width * bitsPerPixel() + 7) / 8; }
};

void store32(uchar* at, quint32 v) { std::memcpy(at, &v, 4); }
void store64(uchar* at, quint64 v) { std::memcpy(at, &v, 8); }
quint64 rgba64(quint64 r, quint64 g, quint64 b, quint64 a) { return r | g << 16 | b << 32 | a << 48; }
quint16 sample16(const uchar* p) { return quint16(p[0] << 8 | p[1]); }

// Writes `width` pixels of an unfiltered row as `format` holds them, as
// the PNG reader sets them out (Qt's set-up of libpng's transformations:
// grey expanded to colour for alpha, the transparent key as alpha 0, one
// bit grey inverted, 16 bits kept).
void convertRow(const Samples& s, QImage::Format format, const uchar* raw, int width, uchar* out)
{
    switch (format) {
    case QImage::Format_Grayscale8:
        std::memcpy(out, raw, size_t(width));
        return;
    case QImage::Format_Indexed8: {
        if (s.depth == 8) {
            std::memcpy(out, raw, size_t(width));
        } else {
            const int perByte = 8 / s.depth;
            const int mask = (1 << s.depth) - 1;
            for (int i = 0; i < width; ++i)
                out[i] = uchar(raw[i / perByte] >> (8 - s.depth * (i % perByte + 1)) & mask);
        }
        if (s.colorType == 3 && s.colours < 256)
            for (int i = 0; i < width; ++i)
                out[i] = out[i] < s.colours ? out[i] : 0;
        return;
    }
    case QImage::Format_Mono: {
        const int n = (width + 7) / 8;
        if (s.colorType == 0) {
            for (int i = 0; i < n; ++i)
                out[i] = uchar(~raw[i]);
        } else {
            std::memcpy(out, raw, size_t(n));
        }
        return;
    }
    case QImage::Format_Grayscale16:
        for (int i = 0; i < width; ++i) {
            const quint16 v = sample16(raw + 2 * i);
            std::memcpy(out + 2 * i, &v, 2);
        }
        return;
    case QImage::Format_RGB32:
        for (int i = 0; i < width; ++i, raw += 3)
            store32(out + 4 * i, 0xff000000u | quint32(raw[0]) << 16 | quint32(raw[1]) << 8 | raw[2]);
        return;
    case QImage::Format_ARGB32:
        if (s.colorType == 2) {
            for (int i = 0; i < width; ++i, raw += 3) {
                const bool clear = raw[0] == s.key[0] && raw[1] == s.key[1] && raw[2] == s.key[2];
                store32(out + 4 * i, (clear ? 0u : 0xff000000u) | quint32(raw[0]) << 16 | quint32(raw[1]) << 8 | raw[2]);
            }
        } else if (s.colorType == 4) {
            for (int i = 0; i < width; ++i, raw += 2)
                store32(out + 4 * i, quint32(raw[1]) << 24 | quint32(raw[0]) * 0x010101u);
        } else {
            for (int i = 0; i < width; ++i, raw += 4)
                store32(out + 4 * i, quint32(raw[3]) << 24 | quint32(raw[0]) << 16 | quint32(raw[1]) << 8 | raw[2]);
        }
        return;
    case QImage::Format_RGBX64:
        for (int i = 0; i < width; ++i, raw += 6)
            store64(out + 8 * i, rgba64(sample16(raw), sample16(raw + 2), sample16(raw + 4), 0xffff));
        return;
    case QImage::Format_RGBA64:
        for (int i = 0; i < width; ++i) {
            quint64 r, g, b, a;
            switch (s.colorType) {
            case 0:
                r = g = b = sample16(raw);
                a = r == s.key[0] ? 0 : 0xffff;
                raw += 2;
                break;
            case 2:
                r = sample16(raw);
                g = sample16(raw + 2);
                b = sample16(raw + 4);
                a = r == s.key[0] && g == s.key[1] && b == s.key[2] ? 0 : 0xffff;
                raw += 6;
                break;
            case 4:
                r = g = b = sample16(raw);
                a = sample16(raw + 2);
                raw += 4;
                break;
            default:
                r = sample16(raw);
                g = sample16(raw + 2);
                b = sample16(raw + 4);
                a = sample16(raw + 6);
                raw += 8;
                break;
            }
            store64(out + 8 * i, rgba64(r, g, b, a));
        }
        return;
    default:
        return;
    }
}

int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes a row's filter: `in` the filtered bytes, `prev` the row above
// unfiltered (zeros above a pass's first row), `out` the row unfiltered.
// False for a filter type there is none of. With a byte a pixel, the byte to
// the left is carried in a register: read back from `out`, every byte would
// wait for the store before it.
bool unfilter(int type, const uchar* __restrict in, const uchar* __restrict prev, uchar* __restrict out, qint64 n,
              int step)
{
    const qint64 lead = std::min<qint64>(step, n);
    switch (type) {
    case 0:
        std::memcpy(out, in, size_t(n));
        return true;
    case 1:
        if (step == 1) {
            uchar a = 0;
            for (qint64 i = 0; i < n; ++i)
                out[i] = a = uchar(in[i] + a);
            return true;
        }
        std::memcpy(out, in, size_t(lead));
        for (qint64 i = lead; i < n; ++i)
            out[i] = uchar(in[i] + out[i - step]);
        return true;
    case 2:
        for (qint64 i = 0; i < n; ++i)
            out[i] = uchar(in[i] + prev[i]);
        return true;
    case 3:
        if (step == 1) {
            uchar a = 0;
            for (qint64 i = 0; i < n; ++i)
                out[i] = a = uchar(in[i] + ((a + prev[i]) >> 1));
            return true;
        }
        for (qint64 i = 0; i < lead; ++i)
            out[i] = uchar(in[i] + (prev[i] >> 1));
        for (qint64 i = lead; i < n; ++i)
            out[i] = uchar(in[i] + ((out[i - step] + prev[i]) >> 1));
        return true;
    case 4:
        if (step == 1) {
            int a = 0, c = 0;
            for (qint64 i = 0; i < n; ++i) {
                const int b = prev[i];
                a = uchar(in[i] + paeth(a, b, c));
                out[i] = uchar(a);
                c = b;
            }
            return true;
        }
        for (qint64 i = 0; i < lead; ++i)
            out[i] = uchar(in[i] + prev[i]);
        for (qint64 i = lead; i < n; ++i)
            out[i] = uchar(in[i] + paeth(out[i - step], prev[i], prev[i - step]));
        return true;
    default:
        return false;
    }
}

// One pass of an interlaced picture, or the whole of another.
struct Pass {
    int x0, y0, dx, dy, width, height;
};

std::vector<Pass> passesOf(const PngHeader& h)
{
    const int w = h.size.width(), ht = h.size.height();
    if (!h.interlaced)
        return {{0, 0, 1, 1, w, ht}};
    static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<Pass> passes;
    for (const auto& p : adam7) {
        const Pass pass{p[0], p[1], p[2], p[3], (w - p[0] + p[2] - 1) / p[2], (ht - p[1] + p[3] - 1) / p[3]};
        if (pass.width > 0 && pass.height > 0) // an empty pass has no rows at all
            passes.push_back(pass);
    }
    return passes;
}

// What the PNG reader makes of a one-pixel picture with the chunks the
// decoder is given of this one: the format, colour table, colour space,
// resolution and offset it sets. Null when it refuses them.
QImage probeOf(const QByteArray& bytes, const std::vector<Chunk>& chunks, size_t firstData, size_t endData,
               const Samples& s)
{
    QByteArray probe(bytes.constData(), 8);
    auto append = [&probe](const char* type, const QByteArray& data) {
        uchar word[4];
        qToBigEndian<quint32>(quint32(data.size()), word);
        probe.append(reinterpret_cast<const char*>(word), 4);
        const QByteArray typed = QByteArray(type, 4) + data;
        probe.append(typed);
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))),
                              word);
        probe.append(reinterpret_cast<const char*>(word), 4);
    };
    QByteArray head = bytes.mid(16, 13);
    qToBigEndian<quint32>(1, reinterpret_cast<uchar*>(head.data()));
    qToBigEndian<quint32>(1, reinterpret_cast<uchar*>(head.data()) + 4);
    append("IHDR", head);
    for (size_t i = 1; i < chunks.size(); ++i) {
        if (i == firstData) {
            const QByteArray row(int(1 + s.rowBytes(1)), '\0');
            uLongf size = compressBound(uLong(row.size()));
            QByteArray packed(int(size), '\0');
            if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(row.constData()),
                         uLong(row.size())) != Z_OK)
                return QImage();
            packed.resize(int(size));
            append("IDAT", packed);
        }
        if ((i < firstData || i >= endData) && chunks[i].keep)
            probe.append(bytes.constData() + chunks[i].offset, int(chunks[i].size));
    }
    QBuffer buffer(&probe);
    buffer.open(QIODevice::ReadOnly);
    // As the whole picture is read: the PNG reader and no other.
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.size() != QSize(1, 1))
        return QImage();
    return image;
}

} // namespace

PngRows DecodePngRows(const QByteArray& bytes, const PngHeader& header, QImage& image)
{
    image = QImage();
    std::vector<Chunk> chunks;
    PngHeader walked = header;
    QString error;
    if (!WalkPngChunks(bytes, walked, error,
                       [&](qint64 offset, qint64 size, bool keep) { chunks.push_back({offset, size, keep}); }))
        return PngRows::NotTaken;
    // The image header as read (compression and filter method 0), its
    // checksum whole: the probe carries one of its own.
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (chunks.empty() || !isType(bytes, chunks[0], "IHDR") || data[26] != 0 || data[27] != 0 || data[28] > 1 ||
        !checksumHolds(bytes, chunks[0]))
        return PngRows::NotTaken;
    // One run of image data chunks.
    size_t firstData = 0, endData = 0;
    for (size_t i = 1; i < chunks.size(); ++i) {
        if (!isType(bytes, chunks[i], "IDAT"))
            continue;
        if (firstData == 0)
            firstData = endData = i;
        if (i != endData)
            return PngRows::NotTaken;
        endData = i + 1;
    }
    if (firstData == 0)
        return PngRows::NotTaken;

    Samples s;
    s.colorType = header.colorType;
    s.depth = header.bitDepth;
    s.channels = PngChannels(header);
    const QImage::Format format = formatOf(header);
    if (header.transparency && (s.colorType == 0 || s.colorType == 2)) {
        // The first transparency chunk, which the reader takes.
        for (size_t i = 1; i < firstData; ++i) {
            if (!isType(bytes, chunks[i], "tRNS") || !chunks[i].keep)
                continue;
            const qint64 length = chunks[i].size - 12;
            const uchar* key = data + chunks[i].offset + 8;
            if (length != 2 * s.channels)
                return PngRows::NotTaken;
            for (int c = 0; c < s.channels; ++c) {
                s.key[c] = sample16(key + 2 * c);
                // A key beyond the samples' range is the reader's to judge.
                if (s.depth == 8 && s.key[c] > 255)
                    return PngRows::NotTaken;
            }
            break;
        }
    }
    const QImage probe = probeOf(bytes, chunks, firstData, endData, s);
    if (probe.isNull() || probe.format() != format)
        return PngRows::NotTaken;
    const QSize size = header.size;
    QImage decoded(size, format);
    if (decoded.isNull())
        return PngRows::NotTaken;
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono)
        decoded.setColorTable(probe.colorTable());
    decoded.setColorSpace(probe.colorSpace());
    decoded.setDotsPerMeterX(probe.dotsPerMeterX());
    decoded.setDotsPerMeterY(probe.dotsPerMeterY());
    decoded.setOffset(probe.offset());
    for (const QString& key : probe.textKeys())
        decoded.setText(key, probe.text(key));
    if (header.interlaced && format == QImage::Format_Mono)
        decoded.fill(0); // the bits past the last pixel of a row, which no pass sets

    const std::vector<Pass> passes = passesOf(header);
    const qint64 rows = PngImageDataBytes(header);
    const int step = s.filterStep();
    const qint64 widest = s.rowBytes(size.width());
    s.colours = probe.colorCount();
    // Rows whose bytes are the image's own are unfiltered in place there.
    const bool inPlace = !header.interlaced && (format == QImage::Format_Grayscale8 ||
                                                (format == QImage::Format_Indexed8 && s.depth == 8 &&
                                                 (s.colorType != 3 || s.colours == 256)));
    const int pixelBytes = decoded.depth() / 8; // 0: bits
    std::vector<uchar> above(size_t(widest), 0), current(size_t(widest), 0),
        spread(size_t(header.interlaced ? decoded.bytesPerLine() : 0));
    uchar* bits = decoded.bits();
    const qint64 lineBytes = decoded.bytesPerLine();

    size_t pass = 0;
    int row = 0;
    qint64 stride = 1 + s.rowBytes(passes[0].width);
    bool damaged = false;
    // Unfilters the whole rows of `in` (`n` bytes); the bytes used.
    auto takeRows = [&](const uchar* in, qint64 n) {
        qint64 used = 0;
        while (pass < passes.size() && n - used >= stride) {
            const Pass& p = passes[pass];
            const qint64 rowBytes = stride - 1;
            const uchar* filtered = in + used + 1;
            if (!damaged) {
                if (inPlace) {
                    uchar* line = bits + lineBytes * row;
                    damaged = !unfilter(in[used], filtered, row > 0 ? line - lineBytes : above.data(), line, rowBytes,
                                        step);
                } else {
                    damaged = !unfilter(in[used], filtered, above.data(), current.data(), rowBytes, step);
                    if (!damaged && !header.interlaced) {
                        convertRow(s, format, current.data(), p.width, bits + lineBytes * row);
                    } else if (!damaged) {
                        convertRow(s, format, current.data(), p.width, spread.data());
                        uchar* line = bits + lineBytes * (p.y0 + row * p.dy);
                        for (int i = 0; i < p.width; ++i) {
                            const int x = p.x0 + i * p.dx;
                            if (pixelBytes > 0) {
                                std::memcpy(line + x * pixelBytes, spread.data() + i * pixelBytes, size_t(pixelBytes));
                            } else {
                                const bool on = spread[size_t(i / 8)] >> (7 - i % 8) & 1;
                                line[x / 8] = uchar(on ? line[x / 8] | 0x80 >> (x % 8) : line[x / 8] & ~(0x80 >> (x % 8)));
                            }
                        }
                    }
                    current.swap(above);
                }
            }
            used += stride;
            if (++row == p.height) {
                row = 0;
                if (++pass < passes.size()) {
                    stride = 1 + s.rowBytes(passes[pass].width);
                    std::fill(above.begin(), above.end(), uchar(0));
                }
            }
        }
        return used;
    };

    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return PngRows::NotTaken;
    // Unpacked into a buffer of whole rows and more, no further than one
    // byte past the rows.
    std::vector<uchar> buffer(size_t(std::max<qint64>(256 << 10, 2 * (1 + widest))));
    qint64 filled = 0, unpacked = 0;
    bool ended = false, broken = false, after = false;
    for (size_t i = firstData; i < endData && !broken && !after; ++i) {
        const Chunk& c = chunks[i];
        damaged = damaged || !checksumHolds(bytes, c);
        if (ended) {
            after = after || c.size > 12; // image data after the stream's end
            continue;
        }
        z.next_in = const_cast<Bytef*>(data + c.offset + 8);
        z.avail_in = uInt(c.size - 12);
        for (;;) {
            const qint64 room = std::min<qint64>(qint64(buffer.size()) - filled, rows + 1 - unpacked);
            z.next_out = buffer.data() + filled;
            z.avail_out = uInt(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            const qint64 got = room - z.avail_out;
            filled += got;
            unpacked += got;
            if (unpacked > rows) {
                inflateEnd(&z);
                return PngRows::RunsOn;
            }
            const qint64 used = takeRows(buffer.data(), filled);
            std::memmove(buffer.data(), buffer.data() + used, size_t(filled - used));
            filled -= used;
            if (rc == Z_STREAM_END) {
                ended = true;
                after = z.avail_in > 0;
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                broken = true;
                break;
            }
            // More is to come only from more data, or into more room.
            if (z.avail_out > 0 && (z.avail_in == 0 || rc == Z_BUF_ERROR))
                break;
        }
    }
    inflateEnd(&z);
    if (broken || after || !ended || unpacked < rows || damaged)
        return PngRows::Unpacked;
    image = std::move(decoded);
    return PngRows::Decoded;
}
