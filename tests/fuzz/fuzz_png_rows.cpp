// Feeds arbitrary bytes, with every chunk's checksum set right (else
// mutations would stop at the first checksum), to the decoder of image data
// as they are unpacked, and compares what it decodes with what Qt's PNG
// reader makes of the same data: the same image, or (16-bit colour with a
// transparent key, which the reader hands on without its alpha) the same
// size and format. What it leaves undecoded, it leaves alone; whether the
// data run on past the rows it judges as the check does.
#include "fuzz_input.h"
#include "printfile/archivemember.h"
#include "printfile/pngrows.h"

#include <QColorSpace>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace {

// Sets the checksum of every chunk whose length lies within the data.
void FixChecksums(QByteArray& bytes)
{
    qint64 at = 8;
    while (at + 12 <= bytes.size()) {
        auto* p = reinterpret_cast<uchar*>(bytes.data()) + at;
        const qint64 length = qFromBigEndian<quint32>(p);
        if (length > bytes.size() - at - 12)
            return;
        qToBigEndian<quint32>(quint32(crc32(0, p + 4, uInt(length + 4))), p + 8 + length);
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApplication("fuzz_png_rows");
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    FixChecksums(bytes);
    PngHeader header;
    QString error;
    if (!ReadPngHeader(bytes, header, error) || !ArchiveImageSizeProblem(header.size).isEmpty() ||
        PngReaderBytes(header) > (qint64(16) << 20))
        return 0;
    QImage image;
    const PngRows result = DecodePngRows(bytes, header, image);
    if (result != PngRows::Decoded && !image.isNull())
        __builtin_trap();
    const bool runsOn = !PngImageDataProblem(bytes, header).isEmpty();
    if ((result == PngRows::RunsOn) != runsOn && result != PngRows::NotTaken)
        __builtin_trap();
    if (result != PngRows::Decoded)
        return 0;
    QImage whole;
    whole.loadFromData(PngDecoderInput(bytes), "PNG");
    if (image.size() != header.size || whole.isNull() || image.format() != whole.format())
        __builtin_trap();
    const bool keyedColour16 = header.colorType == 2 && header.bitDepth == 16 && header.transparency;
    if (!keyedColour16 && (!(image == whole) || !(image.colorSpace() == whole.colorSpace()) ||
                           image.colorTable() != whole.colorTable()))
        __builtin_trap();
    return 0;
}
