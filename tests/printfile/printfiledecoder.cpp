/*
 * Reads a print file by its byte layout alone and turns its layers back into runs and pixel
 * levels. ReadVxs pulls the header, preview, optional PNG block and length-prefixed layers through
 * one Reader. A short read clears Reader's ok flag and returns 0 or nothing, so the fields are
 * read in sequence and the failure is tested only at a few checkpoints. DecodeRuns splits a
 * layer's bytes into runs, and ExpandRuns turns those runs into one level per pixel.
 */
#include "printfiledecoder.h"

#include <QFile>
#include <cstring>

int32_t Reader::i32()
{
    return int32_t(u32());
}

uint32_t Reader::u32()
{
    // A short read leaves pos unchanged, returns 0 and clears ok for the caller's later check.
    if (pos + 4 > data.size()) {
        ok = false;
        return 0;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData() + pos);
    pos += 4;
    // Little-endian: the bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float Reader::f32()
{
    const uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

QByteArray Reader::bytes(int n)
{
    if (n < 0 || pos + n > data.size()) {
        ok = false;
        return {};
    }
    QByteArray out = data.mid(pos, n);
    pos += n;
    return out;
}

QVector<DecodedRun> DecodeRuns(const QByteArray& code, int bits)
{
    QVector<DecodedRun> runs;
    // With bits 4, the high nibble is the level and the low nibble a digit. Bytes of one level are
    // the digits of one count, most significant first, so F1 F0 give level 0xF0 and count 1*16+0 =
    // 16.
    const int digitBits = 8 - bits;
    const uint8_t levelMask = uint8_t(0xFF << digitBits);
    for (int i = 0; i < code.size(); ++i) {
        const uint8_t byte = uint8_t(code[i]);
        const uint8_t level = byte & levelMask;
        const uint8_t digit = byte & uint8_t(~levelMask);
        if (runs.isEmpty() || runs.last().level != level)
            runs.append({level, 0});
        runs.last().count = (runs.last().count << digitBits) | digit;
    }
    return runs;
}

QVector<uint8_t> ExpandRuns(const QVector<DecodedRun>& runs, uint64_t limit)
{
    // Sized once and filled run by run: a pixel at a time, a tall print's
    // layers took minutes under the sanitizers.
    uint64_t total = 0;
    int whole = 0;
    // Only whole runs that fit the limit are kept. Runs of 10 and 5 with a limit of 12 give 10
    // pixels, and no run after the first one that overflows is kept.
    for (; whole < runs.size() && total + runs[whole].count <= limit; ++whole)
        total += runs[whole].count;
    QVector<uint8_t> pixels(static_cast<int>(total));
    uint8_t* at = pixels.data();
    for (int i = 0; i < whole; ++i) {
        std::memset(at, runs[i].level, size_t(runs[i].count));
        at += runs[i].count;
    }
    return pixels;
}

VxsFile ReadVxs(const QString& path, bool pngBlock)
{
    VxsFile f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        f.error = "cannot open";
        return f;
    }
    Reader r{file.readAll()};
    f.magic = r.bytes(8);
    for (int32_t& w : f.words)
        w = r.i32();
    f.paramCount = r.i32();
    for (float& p : f.params)
        p = r.f32();
    f.layerCount = r.i32();
    f.bits = r.i32();
    f.previewWidth = r.i32();
    f.previewHeight = r.i32();
    // The cap of 1000000 pixels limits the preview read to 2000000 bytes.
    if (!r.ok || f.previewWidth < 0 || f.previewHeight < 0 || f.previewWidth * f.previewHeight > 1000000) {
        f.error = "bad header";
        return f;
    }
    const QByteArray preview = r.bytes(2 * f.previewWidth * f.previewHeight);
    for (int i = 0; i + 1 < preview.size(); i += 2)
        f.previewPixels.append(uint16_t(uint8_t(preview[i]) << 8 | uint8_t(preview[i + 1])));
    if (pngBlock) {
        f.hasPng = true;
        const int32_t n = r.i32();
        f.png = r.bytes(n);
        // Pads the PNG to a multiple of 4: a 5-byte PNG takes 3 bytes of padding, an 8-byte one
        // takes none.
        f.pngPadding = r.bytes((4 - n % 4) % 4);
    }
    for (int i = 0; i < f.layerCount && r.ok; ++i)
        f.layers.append(r.bytes(r.i32()));
    if (!r.ok) {
        f.error = "truncated";
        return f;
    }
    if (!r.atEnd()) {
        f.error = "trailing bytes";
        return f;
    }
    // A printer's reader stops at a run that covers no pixel.
    if (f.bits >= 1 && f.bits <= 7)
        for (int i = 0; i < f.layers.size(); ++i)
            for (const DecodedRun& run : DecodeRuns(f.layers[i], f.bits))
                if (run.count == 0) {
                    // A layer is refused when a digit-only run such as 0xF0 (with bits 4) has a
                    // count of 0. Layers are numbered from 1 in the message.
                    f.error = "layer " + std::to_string(i + 1) + ": a run of length 0";
                    return f;
                }
    f.valid = true;
    return f;
}
