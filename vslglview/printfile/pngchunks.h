#pragma once

#include "printfile/archivemember.h"

#include <functional>

// The chunk walk behind ReadPngHeader, for the decoders of the image data.
// Walks PNG data's chunks from the image header to the end chunk, each
// length checked against the data, and tells `visit` each one's offset,
// size (length, type, data and checksum) and whether the decoder gets it
// (see PngDecoderInput). Fills `header`'s chunk fields. False with a reason
// on a broken structure.
bool WalkPngChunks(const QByteArray& bytes, PngHeader& header, QString& error,
                   const std::function<void(qint64 offset, qint64 size, bool keep)>& visit);
