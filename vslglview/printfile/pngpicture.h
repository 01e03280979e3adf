#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// PNG pictures read through libpng's progressive reader, into the image Qt's
// PNG reader makes of them. Knows nothing of archives.

// Largest colour profile kept, in bytes as it states itself unpacked (also
// libpng's limit of a chunk's data); a larger one is left out unread.
constexpr qint64 kMaxPngProfileBytes = 8000000;

// What the chunks of a PNG up to its image data state.
struct PngHeader
{
    QSize size;
    int bitDepth = 0;
    int colorType = 0;
    // Adam7: the pixels come in seven passes, each row with its filter byte.
    bool interlaced = false;
    // A transparency chunk: grey and colour pictures then decode with alpha.
    bool transparency = false;
    // The size of the colour profile the picture's colour space comes from,
    // unpacked; 0 without one.
    qint64 profileBytes = 0;
};

// Reads a PNG's chunks up to its image data without decoding a pixel. False
// with a reason when the data is no PNG (naming what it looks like instead:
// gzip, SVG, JPEG, GIF...), its header or a chunk before the image data is
// damaged, or it ends before them.
bool ReadPngHeader(const QByteArray& bytes, PngHeader& header, QString& error);
// Upper bound of the bytes of the decoded image's pixels.
qint64 PngDecodedBytes(const PngHeader& header);
// Upper bound of all decoding holds: the pixels, libpng's rows and the
// colour profile with its copies.
qint64 PngReaderBytes(const PngHeader& header);
// Whether the picture's rows unpack to one grey byte a pixel, top to bottom,
// once each: those DecodePngRows hands on.
bool PngRowsAreGreyBytes(const PngHeader& header);
// Whether the decoded image can carry an alpha channel.
bool PngHasAlpha(const PngHeader& header);
// Bytes the image data of such a picture unpack to: every row of every
// pass, each with its filter byte.
qint64 PngImageDataBytes(const PngHeader& header);

// Decodes PNG data into the image Qt's PNG reader makes of it: its format,
// colour table, colour space, resolution and offset, and its pixels (a
// 16-bit colour picture with a transparent colour with its alpha, which Qt's
// reader leaves out). `judge` sees the header before a pixel is allocated;
// a reason it gives refuses the picture. The image data are unpacked once
// and no further than one row past the picture's rows; texts and other
// chunks the image does not depend on are not unpacked at all.
// An `image` handed in whose pixels nothing else shares, of the size and
// format the picture decodes to (and without a colour table), has them
// written over rather than new ones taken.
// False with a reason in `error` when the data is no complete PNG, judged
// out, damaged (a bad checksum of a chunk or of the image data, a bad
// filter, a stream that cannot be unpacked, that ends before the last row
// or runs on past it).
bool DecodePng(const QByteArray& bytes, QImage& image, QString& error,
               const std::function<QString(const PngHeader&)>& judge = nullptr);

// Where DecodePngRows hands rows on: `width` grey bytes, top row first.
using PngGreyRows = std::function<void(const uchar* row, int width)>;

// As DecodePng, but a picture whose rows are grey bytes is not held: its
// rows are handed to `greyRows` as they are unpacked, and `rowsHandedOn` is
// set (also when a later fault refuses the picture, so that what was handed
// on must be dropped then); `image` then keeps the pixels handed in, for
// another picture. Any other picture decodes into `image`.
bool DecodePngRows(const QByteArray& bytes, const PngGreyRows& greyRows, QImage& image, bool& rowsHandedOn,
                   QString& error, const std::function<QString(const PngHeader&)>& judge = nullptr);
