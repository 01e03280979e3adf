#pragma once

#include "printfile/archivemember.h"

#include <QImage>

// What decoding a PNG's rows here came to.
enum class PngRows {
    Decoded,  // `image` is the image Qt's PNG reader makes of the data
    RunsOn,   // the image data unpack to more than the image's rows
    // Unpacked no further than the rows, but not decoded here (damaged,
    // cut short, or data after their end): the PNG reader says what it
    // makes of them, and unpacks no more than the rows either.
    Unpacked,
    // Not unpacked: a structure left to the PNG reader (after the check of
    // PngImageDataProblem).
    NotTaken,
};

// Decodes PNG data that ReadPngHeader accepted (`header`, its size already
// judged) into the image Qt's PNG reader makes of it, unpacking its image
// data once: the rows are unfiltered as they are unpacked, and the
// unpacking stops one byte past them, so the check that the data end with
// the rows costs no second pass. The image's format, colour table, colour
// space, resolution and offset are those the PNG reader gives a one-pixel
// picture with the same chunks.
PngRows DecodePngRows(const QByteArray& bytes, const PngHeader& header, QImage& image);
