#pragma once

#include <QByteArray>

#include <random>
#include <string>

// The tests' own PNG writer: pictures of every kind PNG has, which Qt's
// writer never makes (interlaced, every depth, grey and colour keys,
// palettes shorter or longer than their indices, image data split into many
// chunks or written as stored blocks).
struct PngSpec
{
    int width = 13, height = 7, colorType = 0, depth = 8;
    bool interlaced = false;
    // A transparency chunk: a grey or colour key that the rows hold, or
    // alpha for the first four palette entries.
    bool transparency = false;
    // Entries of a palette; 0: one short of the indices (at most 200), so
    // that some indices lie past it.
    int paletteSize = 0;
    // Chunks after the header (and palette), before the image data.
    QByteArray before;
    // The zlib stream of the rows, in this many image data chunks.
    int dataChunks = 1;
    // A chunk written between the first image data chunk and the rest.
    QByteArray between;
    // zlib level: 0 writes stored blocks.
    int level = 6;
    // Bytes packed after the rows, as if they were more of them.
    QByteArray runOn;
    unsigned seed = 1;
};

// A picture of `colorType` and `depth`, the rest as PngSpec has it.
PngSpec PngOf(int colorType, int depth, int width = 13, int height = 7);

// Big-endian 16- and 32-bit words, as PNG chunks hold them.
QByteArray Be16(int v);
QByteArray Be32(quint32 v);

// A zlib stream of `raw` at `level`.
QByteArray Zlib(const QByteArray& raw, int level = 6);

// A picture's rows as its image data hold them: random samples (palette
// indices past the palette too, and often zero so that a key matches),
// each row filtered with a filter type taken in turn, so that every type
// meets every kind of pixel.
QByteArray FilteredRows(int width, int height, int colorType, int depth, bool interlaced, std::mt19937& random);

// The whole PNG of `spec`.
QByteArray WritePng(const PngSpec& spec);

// The first chunk of `type` in PNG data, whole (length, type, data and
// checksum); empty when there is none.
QByteArray ChunkOf(const QByteArray& png, const char* type);

// "type 2, 16 bits, 13 x 7, interlaced, transparent key"
std::string DescribePng(const PngSpec& spec);
