/*
 * Writes PNG files byte by byte from a PngSpec. The file is a header, an optional palette and
 * transparency chunk, the caller's extra chunks, random filtered rows packed by zlib and split
 * across image-data chunks, then an end chunk. One Mersenne Twister seeded by `seed` feeds first
 * the palette and then the rows, so a spec always yields the same bytes, but a palette-size change
 * also changes the rows. ChunkOf reads chunks back out of any PNG data, and DescribePng names a
 * spec for test messages.
 */
#include "png_writer.h"

#include "archive_builder.h"

#include <QString>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Each value is cut to its low 8 bits as it becomes a char; Be16 relies on that.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// PNG colour types: 2 (RGB) has 3 samples, 4 (grey with alpha) 2, 6 (RGBA) 4. Grey (0) and palette
// (3) have one.
int ChannelsOf(int colorType) { return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1; }

// The grey level a grey picture's key names, in its depth.
int GreyKey(int depth) { return ((1 << depth) - 1) / 3; }

} // namespace

PngSpec PngOf(int colorType, int depth, int width, int height)
{
    PngSpec p;
    p.colorType = colorType;
    p.depth = depth;
    p.width = width;
    p.height = height;
    return p;
}

// High byte first: Be16(0x1234) gives 0x12, 0x34.
QByteArray Be16(int v) { return Bytes({v >> 8, v}); }
// The high half is shifted down before Be16, so each half fits its 16 bits.
QByteArray Be32(quint32 v) { return Be16(int(v >> 16)) + Be16(int(v & 0xffff)); }

QByteArray Zlib(const QByteArray& raw, int level)
{
    // compressBound gives the worst-case size. compress2 then sets `size` to the packed length,
    // which the resize applies.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), level);
    packed.resize(int(size));
    return packed;
}

QByteArray FilteredRows(int width, int height, int colorType, int depth, bool interlaced, std::mt19937& random)
{
    // Bits per pixel: RGBA at 16 bits is 64. `step` is the bytes per pixel, at least 1 for
    // sub-byte pixels, and is how far back PNG filters look for the left neighbour.
    const int bits = ChannelsOf(colorType) * depth;
    const int step = std::max(1, bits / 8);
    QByteArray out;
    // The first row's filter type is random; each later row takes the next type, wrapping after 4,
    // across passes too.
    int filter = int(random() % 5);
    // `pass` writes one image or one interlace pass of w x h. Empty passes, which small interlaced
    // images have, add no bytes at all, not even a filter byte.
    auto pass = [&](int w, int h) {
        if (w <= 0 || h <= 0)
            return;
        // Rows round up to whole bytes: 13 pixels at 1 bit take 2 bytes.
        const int rowBytes = (w * bits + 7) / 8;
        // Each pass starts with a row of zeros above it, as PNG filters assume for a pass's first
        // row.
        QByteArray above(rowBytes, '\0');
        for (int y = 0; y < h; ++y) {
            QByteArray raw(rowBytes, '\0');
            for (int x = 0; x < w; ++x) {
                // Palette indices and sub-byte samples are packed most significant bits first. At
                // depth 2, x = 1 sits at bit 2 and is shifted left by 4.
                if (colorType == 3 || depth < 8) {
                    // Indices span the whole depth, so with the default palette some of them point
                    // past its end.
                    const int v = int(random() % (1u << depth));
                    const int at = x * depth;
                    raw[at / 8] = char(uchar(raw[at / 8]) | v << (8 - depth - at % 8));
                } else if (random() % 4 == 0) {
                    // The key of a grey picture, black (a colour picture's
                    // key) or clear.
                    if (colorType == 0 && depth == 16)
                        raw.replace(x * 2, 2, Be16(GreyKey(16)));
                    else if (colorType == 0)
                        raw[x] = char(GreyKey(8));
                } else {
                    // Each sample byte is random. A 16-bit grey or colour sample takes two draws.
                    for (int b = 0; b < bits / 8; ++b)
                        raw[x * (bits / 8) + b] = char(random());
                }
            }
            // The filter type byte leads every row.
            out.append(char(filter));
            for (int i = 0; i < rowBytes; ++i) {
                // a is the byte one pixel to the left, b the byte above, c the byte above-left;
                // each counts as 0 beyond the row's start.
                const int a = i >= step ? uchar(raw[i - step]) : 0, b = uchar(above[i]),
                          c = i >= step ? uchar(above[i - step]) : 0;
                int predicted = 0;
                switch (filter) {
                case 1: predicted = a; break;
                case 2: predicted = b; break;
                // The average rounds down, as PNG's filter does.
                case 3: predicted = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    // Paeth picks whichever neighbour lies nearest a + b - c, preferring a, then
                    // b, on ties.
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default: break;
                }
                // The stored byte is the raw byte less the prediction, mod 256; a decoder adds the
                // prediction back.
                out.append(char(uchar(raw[i]) - predicted));
            }
            // Filters predict from raw bytes, so the unfiltered row becomes the next row's
            // `above`.
            above = raw;
            filter = (filter + 1) % 5;
        }
    };
    ForEachPngPass(width, height, interlaced, pass);
    return out;
}

QByteArray WritePng(const PngSpec& p)
{
    // The palette draws come first and the rows second, both from this one generator.
    std::mt19937 random(p.seed);
    QByteArray ihdr = Be32(quint32(p.width)) + Be32(quint32(p.height));
    // Compression and filter methods stay 0; interlace 1 selects Adam7.
    ihdr += Bytes({p.depth, p.colorType, 0, 0, p.interlaced ? 1 : 0});
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr);
    if (p.colorType == 3) {
        // By default the palette is one entry short of the index range, capped at 200. Depth 2
        // gives 3 entries, so index 3 lies past it; depth 8 gives 200.
        const int entries = p.paletteSize > 0 ? p.paletteSize : std::min((1 << p.depth) - 1, 200);
        QByteArray palette;
        for (int i = 0; i < 3 * entries; ++i)
            palette.append(char(random()));
        png += PngChunk("PLTE", palette);
    }
    if (p.transparency) {
        // Grey gets a one-sample key level, colour a key of black (0, 0, 0), and a palette alpha
        // for its first four entries.
        if (p.colorType == 0)
            png += PngChunk("tRNS", Be16(GreyKey(p.depth)));
        else if (p.colorType == 2)
            png += PngChunk("tRNS", Be16(0) + Be16(0) + Be16(0));
        else if (p.colorType == 3)
            png += PngChunk("tRNS", Bytes({0, 0x80, 0xff, 0x20}));
    }
    // Extra chunks sit after the palette and transparency chunks, before any image data.
    png += p.before;
    const QByteArray rows = FilteredRows(p.width, p.height, p.colorType, p.depth, p.interlaced, random);
    // `runOn` is packed in the same zlib stream as the rows, so the data unpack past the last row.
    const QByteArray packed = Zlib(rows + p.runOn, p.level);
    // The chunk count is clamped to at least 1 and to the packed size, so no IDAT chunk is empty.
    // For 10 bytes in 3 chunks the cuts are 0–3, 3–6 and 6–10.
    const int chunks = std::max(1, std::min(p.dataChunks, packed.size()));
    for (int i = 0; i < chunks; ++i) {
        const int from = int(qint64(packed.size()) * i / chunks), to = int(qint64(packed.size()) * (i + 1) / chunks);
        png += PngChunk("IDAT", packed.mid(from, to - from));
        // `between` follows only the first IDAT chunk, which splits the image data by a foreign
        // chunk.
        if (i == 0)
            png += p.between;
    }
    return png + PngChunk("IEND", QByteArray());
}

QByteArray ChunkOf(const QByteArray& png, const char* type)
{
    // The walk starts past the 8-byte signature and stops once fewer than 12 bytes, the smallest
    // chunk, remain.
    for (qint64 at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const uchar*>(png.constData()) + at;
        // A chunk's whole size is its stated data length plus 12 for length, type and checksum.
        const qint64 size = 12 + qint64(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
        // Only the first chunk of the type is returned. A stated length past the data's end yields
        // a shortened chunk.
        if (png.mid(int(at) + 4, 4) == type)
            return png.mid(int(at), int(size));
        at += size;
    }
    return QByteArray();
}

std::string DescribePng(const PngSpec& p)
{
    // Traits a spec lacks add empty text, so a plain spec reads "type 0, 8 bits, 13 x 7".
    return QString("type %1, %2 bits, %3 x %4%5%6%7")
        .arg(p.colorType)
        .arg(p.depth)
        .arg(p.width)
        .arg(p.height)
        .arg(p.interlaced ? ", interlaced" : "")
        .arg(p.transparency ? ", transparent key" : "")
        .arg(p.paletteSize > 0 ? QString(", %1 colours").arg(p.paletteSize) : QString())
        .toStdString();
}
