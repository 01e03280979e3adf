// Feeds arbitrary bytes, with every chunk's checksum set right (else
// mutations would stop at the first checksum), to the converter's picture
// reader, and holds what it decodes to the header it read and to what Qt's
// PNG reader makes of the same data: the same image (16-bit colour with a
// transparent key, which that reader hands on without its alpha: the same
// size and format). A refusal gives its reason and no image. Read again
// with its grey rows handed on, it gives the same verdict; the rows handed
// on, in order, are the image's, and a picture whose rows are not grey
// bytes decodes to the same image.
#include "fuzz_input.h"
#include "printfile/archivemember.h"

#include <QColorSpace>
#include <QImage>
#include <QtEndian>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    FuzzApplication("fuzz_png_picture");
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    FixChecksums(bytes);
    PngHeader header;
    QString error;
    const bool headerRead = ReadPngHeader(bytes, header, error);
    QImage image;
    const bool decoded = DecodeArchiveImage(bytes, image, error, qint64(16) << 20);
    QByteArray rows;
    int rowCount = 0;
    QImage other;
    QString rowsError;
    bool handedOn = false;
    const bool rowsRead = DecodeArchiveImageRows(
        bytes,
        [&](const uchar* row, int width) {
            rows.append(reinterpret_cast<const char*>(row), width);
            if (++rowCount > header.size.height())
                __builtin_trap();
        },
        other, handedOn, rowsError, qint64(16) << 20);
    if (rowsRead != decoded || rowsError != error || (!handedOn && rowCount != 0) || (handedOn && !other.isNull()))
        __builtin_trap();
    if (!decoded) {
        if (!image.isNull() || error.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (handedOn) {
        if (!PngRowsAreGreyBytes(header) || rowCount != image.height())
            __builtin_trap();
        for (int y = 0; y < image.height(); ++y)
            if (std::memcmp(image.constScanLine(y), rows.constData() + qsizetype(y) * image.width(),
                            size_t(image.width())) != 0)
                __builtin_trap();
    } else if (!(other == image) || PngRowsAreGreyBytes(header)) {
        __builtin_trap();
    }
    if (!headerRead || image.size() != header.size || image.sizeInBytes() > PngDecodedBytes(header) ||
        !image.textKeys().isEmpty())
        __builtin_trap();
    QImage whole;
    whole.loadFromData(bytes, "PNG");
    if (whole.isNull() || image.format() != whole.format() || image.size() != whole.size())
        __builtin_trap();
    const bool keyedColour16 = header.colorType == 2 && header.bitDepth == 16 && header.transparency;
    if (!keyedColour16 && (!(image == whole) || !(image.colorSpace() == whole.colorSpace()) ||
                           image.colorTable() != whole.colorTable()))
        __builtin_trap();
    return 0;
}
