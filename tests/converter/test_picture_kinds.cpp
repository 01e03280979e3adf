// What the converter writes of every kind of picture an archive may hold,
// byte for byte: the layer's code, the preview's RGB565 pixels and the PNG
// block of the Pellar120 (whose colour profile, resolution and offset come
// from the picture), and a layer scaled as the Pellar10's are. The digests
// are those of the files the converter wrote before its pictures were
// decoded through libpng's progressive reader.
#include "archive_builder.h"
#include "png_writer.h"

#include "printfile/ExportThread.h"
#include "printfile/layercodingpool.h"
#include "printfile/pngpicture.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One picture to push through the converter, with the expected digest looked up by its name in
// kTodays. The three builders below fill vectors of these, and ExpectTodaysBytes checks each one.
struct Kind
{
    // Serves as the trace label and as the key into kTodays. ExpectTodaysBytes asserts that the
    // key exists, so every new kind needs its own digest entry there.
    std::string name;
    // The encoded picture. WhatTheConverterWrites stores it in the archive as both preview.png and
    // 1.png, and also codes it alone as a layer scaled to 24 x 43.
    QByteArray png;
    // Must match the picture's pixel size, because WhatTheConverterWrites passes it to the gcode
    // header and to the job's X and Y resolution.
    QSize size;
    // Converted for the Pellar120, whose PNG block carries the picture's
    // colour space, resolution and offset; else for the Pellar30.
    bool pngBlock = false;
};

// Every colour type and depth, and the shapes of their image data.
std::vector<Kind> HandWrittenKinds()
{
    std::vector<Kind> kinds;
    // Encodes the spec and takes the size from the spec's own width and height. pngBlock keeps its
    // default of false, so every hand-written kind converts for the Pellar30.
    auto add = [&kinds](const std::string& name, const PngSpec& spec) {
        kinds.push_back({name, WritePng(spec), QSize(spec.width, spec.height)});
    };
    // Every colour type and depth, keyed or not, interlaced or not.
    const std::pair<int, int> types[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                         {3, 2}, {3, 4},  {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    // Incremented before each new spec, so each picture differs from the others. This function
    // uses 79 seeds (101 to 179), which stay below the 501 onward of KindsWithTheirChunks.
    unsigned seed = 100;
    // There are 15 type and depth pairs, each with and without a key and interlacing, giving 60
    // combinations. The key is skipped for the four alpha pairs, which leaves 52 kinds.
    for (const auto& [colorType, depth] : types)
        for (const bool transparency : {false, true})
            for (const bool interlaced : {false, true}) {
                // Types 4 and 6 get only two kinds each in kTodays (plain and interlaced), none
                // with "transparent key".
                if (transparency && (colorType == 4 || colorType == 6))
                    continue; // alpha of their own
                PngSpec p = PngOf(colorType, depth);
                p.transparency = transparency;
                p.interlaced = interlaced;
                p.seed = ++seed;
                // The description must equal a kTodays key exactly, such as "type 0, 1 bits, 13 x
                // 7, interlaced, transparent key". Otherwise the assert in ExpectTodaysBytes stops
                // the test.
                add(DescribePng(p), p);
            }
    // Palettes as long as their indices, longer (cut to them), one colour.
    for (const auto& [depth, entries] : {std::pair<int, int>{1, 2}, {1, 1}, {2, 4}, {2, 256}, {4, 16}, {8, 256}}) {
        // Each depth is paired with a palette length. {2, 256} gives a 2-bit picture whose palette
        // is longer than its four indices, and {1, 1} gives a single entry. The names gain ", N
        // colours".
        PngSpec p = PngOf(3, depth);
        p.paletteSize = entries;
        p.seed = ++seed;
        add(DescribePng(p), p);
        // The same spec is reused with a key turned on and a fresh seed, so each palette length
        // yields a plain kind and a keyed kind, 12 in all.
        p.transparency = true;
        p.seed = ++seed;
        add(DescribePng(p), p);
    }
    // Sizes whose rows end inside a byte and whose passes are empty.
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(33, 4), QSize(5, 11)})
        for (const auto& [colorType, depth] : {std::pair<int, int>{0, 1}, {3, 2}, {2, 16}}) {
            // Four small sizes, each with three type and depth pairs, make 12 kinds. All are
            // interlaced, so a 1 x 1 picture fills only the first pass and leaves the other passes
            // empty.
            PngSpec p = PngOf(colorType, depth, size.width(), size.height());
            p.interlaced = true;
            // Palette pictures get no key here, which matches names such as "type 3, 2 bits, 1 x
            // 1, interlaced".
            p.transparency = colorType != 3;
            p.seed = ++seed;
            add(DescribePng(p), p);
        }
    // Image data in many chunks, and as stored blocks.
    for (const auto& [colorType, depth] : {std::pair<int, int>{0, 8}, {2, 16}, {3, 4}}) {
        PngSpec p = PngOf(colorType, depth, 40, 23);
        // Only the colour type 2 kinds carry a key, as their names in kTodays show.
        p.transparency = colorType == 2;
        // Spreads the image data over 37 chunks, so the decoder must join the data across chunk
        // boundaries.
        p.dataChunks = 37;
        p.seed = ++seed;
        add(DescribePng(p) + ", 37 data chunks", p);
        // The second variant keeps the seed but uses one chunk, zlib level 0 (stored, uncompressed
        // blocks) and interlacing. Seed is not incremented here, so this loop uses only three
        // seeds.
        p.dataChunks = 1;
        p.level = 0;
        p.interlaced = true;
        add(DescribePng(p) + ", stored", p);
    }
    // Returns 52 + 12 + 12 + 6 = 82 kinds.
    return kinds;
}

// The chunks the decoded image keeps: colour space, resolution, offset (the
// PNG block carries them, written for 8-bit colour pictures: it takes long).
std::vector<Kind> KindsWithTheirChunks()
{
    std::vector<Kind> kinds;
    unsigned seed = 500;
    // pngBlock is set only for 8-bit colour (type 2) specs. Of the four pairs per extra, only that
    // one converts for the Pellar120 and writes the PNG block.
    auto add = [&kinds](const std::string& name, const PngSpec& spec) {
        kinds.push_back({name, WritePng(spec), QSize(spec.width, spec.height),
                         spec.colorType == 2 && spec.depth == 8});
    };
    // Qt writes an iCCP chunk for a picture tagged as sRGB-linear. That chunk is lifted out and
    // reused as the "a linear colour profile" extra.
    QImage linear = PatternPicture(QImage::Format_RGB32);
    linear.setColorSpace(QColorSpace::SRgbLinear);
    const QByteArray linearPng = PngBytes(linear);
    const QByteArray profile = ChunkOf(linearPng, "iCCP");
    // Used only together with a gAMA chunk, in the "gamma and chromaticities" extra.
    const QByteArray chromaticities = PngChunk("cHRM", Be32(31270) + Be32(32900) + Be32(64000) + Be32(33000) +
                                                           Be32(30000) + Be32(60000) + Be32(15000) + Be32(6000));
    // Each entry's bytes are placed among the picture's chunks through PngSpec::before. The name
    // prefixes each kind's description in kTodays.
    const std::pair<const char*, QByteArray> extras[] = {
        {"gamma 1.0", PngChunk("gAMA", Be32(100000))},
        {"gamma 2.2", PngChunk("gAMA", Be32(45455))},
        {"the sRGB intent", PngChunk("sRGB", QByteArray(1, '\0'))},
        {"gamma and chromaticities", PngChunk("gAMA", Be32(45455)) + chromaticities},
        {"sRGB and gamma", PngChunk("sRGB", QByteArray(1, '\1')) + PngChunk("gAMA", Be32(100000))},
        {"a linear colour profile", profile},
        {"a profile past the limit", PngChunk("iCCP", QByteArray("big\0\0", 5) +
                                                          Zlib(Be32(8000001) + QByteArray(196, '\0')))},
        {"resolution and offset", PngChunk("pHYs", Be32(11811) + Be32(5000) + QByteArray(1, '\1')) +
                                      PngChunk("oFFs", Be32(3) + Be32(quint32(-4)) + QByteArray(1, '\0'))},
        {"texts", PngChunk("tEXt", QByteArray("Comment\0a slicer", 16)) +
                      PngChunk("zTXt", QByteArray("Software\0\0", 10) + Zlib(QByteArray(5000, 'w')))},
    };
    // 9 extras times 4 type and depth pairs give 36 kinds, with seeds 501 to 536. All are 21 x 9.
    for (const auto& [name, chunks] : extras)
        for (const auto& [colorType, depth] : {std::pair<int, int>{2, 8}, {0, 8}, {3, 8}, {6, 16}}) {
            PngSpec p = PngOf(colorType, depth, 21, 9);
            // Holds whole chunks, already framed by PngChunk, or the iCCP chunk taken from Qt's
            // output.
            p.before = chunks;
            p.seed = ++seed;
            add(std::string(name) + ", " + DescribePng(p), p);
        }
    return kinds;
}

// Pictures of Qt's writing, as archives hold them.
std::vector<Kind> KindsOfQtsWriting()
{
    std::vector<Kind> kinds;
    QImage linear = PatternPicture(QImage::Format_RGB32);
    linear.setColorSpace(QColorSpace::SRgbLinear);
    // Three of these convert for the Pellar120: the 16-bit colour with alpha, the palette with
    // alpha, and the linear colour. The rest go to the Pellar30.
    const struct { const char* name; QImage image; bool pngBlock; } written[] = {
        {"Qt's grey", PatternLayer(29, 17, 1), false},
        {"Qt's 16-bit grey", Grey16Picture(), false},
        {"Qt's one bit", MonoPicture(), false},
        {"Qt's colour", PatternPicture(QImage::Format_RGB32), false},
        {"Qt's colour with alpha", PatternPicture(QImage::Format_ARGB32), false},
        {"Qt's 16-bit colour with alpha", PatternPicture(QImage::Format_RGBA64), true},
        {"Qt's palette", PatternPicture(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8), false},
        {"Qt's palette with alpha", PatternPicture(QImage::Format_ARGB32).convertToFormat(QImage::Format_Indexed8), true},
        {"Qt's linear colour", linear, true},
    };
    for (const auto& w : written)
        kinds.push_back({w.name, PngBytes(w.image), w.image.size(), w.pngBlock});
    return kinds;
}

// The converter's file for an archive whose preview and only layer are the
// picture (Pellar120: preview, PNG block and layer at the picture's size),
// and the code of the picture as a layer scaled to 24 x 43; as a digest.
std::string WhatTheConverterWrites(const Kind& kind)
{
    // The temporary directory and both files in it are removed when this function returns, after
    // the output has been read into the hash.
    QTemporaryDir dir;
    const QString archive = dir.filePath("kind.zip"), out = dir.filePath("kind.vxs");
    // The same PNG bytes serve as the preview and as the only layer, next to a gcode header built
    // from 1 and the picture's size.
    const ArchiveMembers members = {{"run.gcode", GcodeHeader(1, kind.size.width(), kind.size.height())},
                                    {"preview.png", kind.png},
                                    {"1.png", kind.png}};
    // The string "no archive" matches no digest, so a failed archive shows up as a readable
    // mismatch rather than a crash.
    if (!WriteZipArchive(archive, members))
        return "no archive";
    ExportThread job;
    job.m_zipPath = archive;
    job.m_exportType = "ChiTuBox";
    job.m_exportPath = out;
    // The machine name and code must change together. 120 selects the Pellar120 path with its PNG
    // block, and 30 selects the Pellar30.
    job.m_machineName = kind.pngBlock ? "Pellar120" : "Pellar30";
    job.m_machineCode = kind.pngBlock ? 120 : 30;
    job.m_grayBits = 4;
    // Fills 34 consecutive floats from DotsPermmX onward with 0.5 + 1.25 × i, for example 0.5,
    // 1.75, 3.0, so that each is distinct. The lines after this set resolution, thickness and
    // height explicitly.
    for (int i = 0; i < 34; ++i)
        (&job.m_para.DotsPermmX)[i] = 0.5f + 1.25f * i;
    job.m_para.XResolution = float(kind.size.width());
    job.m_para.YResolution = float(kind.size.height());
    job.m_para.SliceThickness = 0.05f;
    job.m_para.MachineHeight = 150.0f;
    // The return code is hashed before the file. A different result changes the digest even when
    // the file's bytes are the same.
    const int result = job.Export_ChiTuBox();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(result));
    hash.addData(ReadFileBytes(out));
    // The layer is also coded on its own with default settings except the target size. Its ok flag
    // and code bytes are part of the digest.
    LayerCodingPool::Settings settings;
    settings.scaleTo = QSize(24, 43);
    const LayerCodingPool::Result scaled = LayerCodingPool::codeLayer(1, kind.png, settings);
    hash.addData(QByteArray::number(scaled.ok));
    hash.addData(reinterpret_cast<const char*>(scaled.code.constData()), scaled.code.size());
    // Only the first 16 hex digits (64 bits) of the SHA-256 are kept, which is the length of every
    // value in kTodays.
    return hash.result().toHex().left(16).toStdString();
}

// Digests of what the converter wrote of each kind.
const QMap<std::string, std::string> kTodays = {
    {"type 0, 1 bits, 13 x 7", "e48876d8cb74bd1b"},
    {"type 0, 1 bits, 13 x 7, interlaced", "cd4bdf5108e28656"},
    {"type 0, 1 bits, 13 x 7, transparent key", "36d5957686eee651"},
    {"type 0, 1 bits, 13 x 7, interlaced, transparent key", "a5d32cc68a0a96ae"},
    {"type 0, 2 bits, 13 x 7", "2e4261f286231b42"},
    {"type 0, 2 bits, 13 x 7, interlaced", "376447dc014200fd"},
    {"type 0, 2 bits, 13 x 7, transparent key", "fb73d505edee3547"},
    {"type 0, 2 bits, 13 x 7, interlaced, transparent key", "c6e22cca57214889"},
    {"type 0, 4 bits, 13 x 7", "ffeee1a3d96a13d7"},
    {"type 0, 4 bits, 13 x 7, interlaced", "d3352f0ec7c9bf4a"},
    {"type 0, 4 bits, 13 x 7, transparent key", "4c9c698c93b945ff"},
    {"type 0, 4 bits, 13 x 7, interlaced, transparent key", "3ecda61bf759d9e8"},
    {"type 0, 8 bits, 13 x 7", "5bb44935c8d65662"},
    {"type 0, 8 bits, 13 x 7, interlaced", "9e8a8da290b00c8a"},
    {"type 0, 8 bits, 13 x 7, transparent key", "c08f732b3ddf0128"},
    {"type 0, 8 bits, 13 x 7, interlaced, transparent key", "730c41be5d90e324"},
    {"type 0, 16 bits, 13 x 7", "721a820d70fec116"},
    {"type 0, 16 bits, 13 x 7, interlaced", "cb2ad20080916396"},
    {"type 0, 16 bits, 13 x 7, transparent key", "4c968fa0e8e72b9a"},
    {"type 0, 16 bits, 13 x 7, interlaced, transparent key", "c444f1418849ee77"},
    {"type 2, 8 bits, 13 x 7", "88e1a953ad5e3f13"},
    {"type 2, 8 bits, 13 x 7, interlaced", "6918fd91f80003bb"},
    {"type 2, 8 bits, 13 x 7, transparent key", "af7618b0f7595649"},
    {"type 2, 8 bits, 13 x 7, interlaced, transparent key", "7d8212ea88993803"},
    {"type 2, 16 bits, 13 x 7", "8b3bae6cd6cd9cd0"},
    {"type 2, 16 bits, 13 x 7, interlaced", "f9a16304a0a513bf"},
    {"type 2, 16 bits, 13 x 7, transparent key", "ceff7c2fb000da30"},
    {"type 2, 16 bits, 13 x 7, interlaced, transparent key", "6160c63334f48fa5"},
    {"type 3, 1 bits, 13 x 7", "b1c54bea46e71fe9"},
    {"type 3, 1 bits, 13 x 7, interlaced", "65965b2953fd0a2c"},
    {"type 3, 1 bits, 13 x 7, transparent key", "0f8fa63c9affa408"},
    {"type 3, 1 bits, 13 x 7, interlaced, transparent key", "0b963197c1fcd1e0"},
    {"type 3, 2 bits, 13 x 7", "946dd44229bc0dbe"},
    {"type 3, 2 bits, 13 x 7, interlaced", "cf5efbc3a1f13818"},
    {"type 3, 2 bits, 13 x 7, transparent key", "9e86dbdeb5959576"},
    {"type 3, 2 bits, 13 x 7, interlaced, transparent key", "608dd63a210a8ea7"},
    {"type 3, 4 bits, 13 x 7", "c0a2df7526162e41"},
    {"type 3, 4 bits, 13 x 7, interlaced", "8381ed30e247a3ad"},
    {"type 3, 4 bits, 13 x 7, transparent key", "5098355b99b156d1"},
    {"type 3, 4 bits, 13 x 7, interlaced, transparent key", "7461da425e0a794d"},
    {"type 3, 8 bits, 13 x 7", "428384d820796f22"},
    {"type 3, 8 bits, 13 x 7, interlaced", "aee47f6c7a5ae2d1"},
    {"type 3, 8 bits, 13 x 7, transparent key", "93134fb7508c1f4f"},
    {"type 3, 8 bits, 13 x 7, interlaced, transparent key", "42ea89fdfe610413"},
    {"type 4, 8 bits, 13 x 7", "1c61660c505e220f"},
    {"type 4, 8 bits, 13 x 7, interlaced", "d20c8a357a7f261d"},
    {"type 4, 16 bits, 13 x 7", "f998ef98a01d57d8"},
    {"type 4, 16 bits, 13 x 7, interlaced", "93f30f140bb8647a"},
    {"type 6, 8 bits, 13 x 7", "b631b52d74fca9e6"},
    {"type 6, 8 bits, 13 x 7, interlaced", "8b3cc89b9197da6a"},
    {"type 6, 16 bits, 13 x 7", "25c4df172b7c5531"},
    {"type 6, 16 bits, 13 x 7, interlaced", "54ced1704aae3442"},
    {"type 3, 1 bits, 13 x 7, 2 colours", "61f23501db401790"},
    {"type 3, 1 bits, 13 x 7, transparent key, 2 colours", "25a70dee47cdccff"},
    {"type 3, 1 bits, 13 x 7, 1 colours", "b715e0a35e4d3015"},
    {"type 3, 1 bits, 13 x 7, transparent key, 1 colours", "b3e85c55d77ddadf"},
    {"type 3, 2 bits, 13 x 7, 4 colours", "c8c60a6e14b6e867"},
    {"type 3, 2 bits, 13 x 7, transparent key, 4 colours", "f6a05148c25e9eba"},
    {"type 3, 2 bits, 13 x 7, 256 colours", "323921e9ae3715b7"},
    {"type 3, 2 bits, 13 x 7, transparent key, 256 colours", "f5c16aace9db9721"},
    {"type 3, 4 bits, 13 x 7, 16 colours", "09a7cf8d9be7d8f5"},
    {"type 3, 4 bits, 13 x 7, transparent key, 16 colours", "a75bf136e01ef4e5"},
    {"type 3, 8 bits, 13 x 7, 256 colours", "5947603dd1b99df0"},
    {"type 3, 8 bits, 13 x 7, transparent key, 256 colours", "d16feb40ba52af48"},
    {"type 0, 1 bits, 1 x 1, interlaced, transparent key", "cdc54a5558403b95"},
    {"type 3, 2 bits, 1 x 1, interlaced", "71f6afb60aa5a698"},
    {"type 2, 16 bits, 1 x 1, interlaced, transparent key", "5935a224117d4bc9"},
    {"type 0, 1 bits, 3 x 2, interlaced, transparent key", "7a5c105690c4d7ef"},
    {"type 3, 2 bits, 3 x 2, interlaced", "5356badd6dffeb93"},
    {"type 2, 16 bits, 3 x 2, interlaced, transparent key", "c47f1f824eff7328"},
    {"type 0, 1 bits, 33 x 4, interlaced, transparent key", "c38553309ccfb37e"},
    {"type 3, 2 bits, 33 x 4, interlaced", "e813a34240fdebd4"},
    {"type 2, 16 bits, 33 x 4, interlaced, transparent key", "584802f5dc9e4862"},
    {"type 0, 1 bits, 5 x 11, interlaced, transparent key", "e3b21ad01414df74"},
    {"type 3, 2 bits, 5 x 11, interlaced", "454984f10339cd9a"},
    {"type 2, 16 bits, 5 x 11, interlaced, transparent key", "d85f61acd8516ce9"},
    {"type 0, 8 bits, 40 x 23, 37 data chunks", "4cc05b89a79e1935"},
    {"type 0, 8 bits, 40 x 23, interlaced, stored", "3bfb3fa7329be7c8"},
    {"type 2, 16 bits, 40 x 23, transparent key, 37 data chunks", "4b32a750fee050d1"},
    {"type 2, 16 bits, 40 x 23, interlaced, transparent key, stored", "f7fc4a81052b617a"},
    {"type 3, 4 bits, 40 x 23, 37 data chunks", "8b0daffdac8fce25"},
    {"type 3, 4 bits, 40 x 23, interlaced, stored", "b17fb74bf03befcd"},
    {"gamma 1.0, type 2, 8 bits, 21 x 9", "1c8ea8ba888d8d8f"},
    {"gamma 1.0, type 0, 8 bits, 21 x 9", "574acd375f58216c"},
    {"gamma 1.0, type 3, 8 bits, 21 x 9", "c85b8bea8df9c44a"},
    {"gamma 1.0, type 6, 16 bits, 21 x 9", "ed67b51de6c7b1ca"},
    {"gamma 2.2, type 2, 8 bits, 21 x 9", "27f007a189421fd7"},
    {"gamma 2.2, type 0, 8 bits, 21 x 9", "516b74a45d8a0eaf"},
    {"gamma 2.2, type 3, 8 bits, 21 x 9", "0450317e94d4ffa1"},
    {"gamma 2.2, type 6, 16 bits, 21 x 9", "0451b6299b984979"},
    {"the sRGB intent, type 2, 8 bits, 21 x 9", "7471eaa5752a7877"},
    {"the sRGB intent, type 0, 8 bits, 21 x 9", "11ba5083e1e1acfb"},
    {"the sRGB intent, type 3, 8 bits, 21 x 9", "9ed82bcba63eaf61"},
    {"the sRGB intent, type 6, 16 bits, 21 x 9", "6382cc2708e28fd4"},
    {"gamma and chromaticities, type 2, 8 bits, 21 x 9", "0fe07270c1e3ec8e"},
    {"gamma and chromaticities, type 0, 8 bits, 21 x 9", "a608ac3e8b7ad8cc"},
    {"gamma and chromaticities, type 3, 8 bits, 21 x 9", "bc6ccdca6ecff99e"},
    {"gamma and chromaticities, type 6, 16 bits, 21 x 9", "321823cb60d577c9"},
    {"sRGB and gamma, type 2, 8 bits, 21 x 9", "32fa204b8500a0d0"},
    {"sRGB and gamma, type 0, 8 bits, 21 x 9", "7cbc7d9b8ef46ca0"},
    {"sRGB and gamma, type 3, 8 bits, 21 x 9", "c218109c6a93a8a0"},
    {"sRGB and gamma, type 6, 16 bits, 21 x 9", "2dad9e5ad416bb90"},
    {"a linear colour profile, type 2, 8 bits, 21 x 9", "e60cffa6085ceffc"},
    {"a linear colour profile, type 0, 8 bits, 21 x 9", "0752f8b9a1d979a0"},
    {"a linear colour profile, type 3, 8 bits, 21 x 9", "75a7b9a1667b710f"},
    {"a linear colour profile, type 6, 16 bits, 21 x 9", "822379491abcbd7d"},
    {"a profile past the limit, type 2, 8 bits, 21 x 9", "e8ca98e4f7c99e88"},
    {"a profile past the limit, type 0, 8 bits, 21 x 9", "e3ce5cbc32076198"},
    {"a profile past the limit, type 3, 8 bits, 21 x 9", "4d373f3bf3146f8f"},
    {"a profile past the limit, type 6, 16 bits, 21 x 9", "e844ece6c04c4d18"},
    {"resolution and offset, type 2, 8 bits, 21 x 9", "940be9ffbaff00b1"},
    {"resolution and offset, type 0, 8 bits, 21 x 9", "3cb04065f47a8071"},
    {"resolution and offset, type 3, 8 bits, 21 x 9", "b1b6a1055857686c"},
    {"resolution and offset, type 6, 16 bits, 21 x 9", "76bdb11be38b01f8"},
    {"texts, type 2, 8 bits, 21 x 9", "f417d397083d48c1"},
    {"texts, type 0, 8 bits, 21 x 9", "a51ca377c2884922"},
    {"texts, type 3, 8 bits, 21 x 9", "3e81a996ec79a823"},
    {"texts, type 6, 16 bits, 21 x 9", "82756e4ee2419549"},
    {"Qt's grey", "2e1fcb18d93b9d5b"},
    {"Qt's 16-bit grey", "fcc453021d685160"},
    {"Qt's one bit", "4dbad498df4d023d"},
    {"Qt's colour", "429a0b114096dcd1"},
    {"Qt's colour with alpha", "41348a13760d1647"},
    {"Qt's 16-bit colour with alpha", "c2b36070f7eb79fe"},
    {"Qt's palette", "378e07336f72d426"},
    {"Qt's palette with alpha", "f111e70542e36d69"},
    {"Qt's linear colour", "81d3215be154a9c1"},
};

void ExpectTodaysBytes(const std::vector<Kind>& kinds)
{
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Returns from this helper at the first kind without a digest, so later kinds in the same
        // group go unchecked until a digest is added.
        ASSERT_TRUE(kTodays.contains(kind.name));
        EXPECT_EQ(WhatTheConverterWrites(kind), kTodays.value(kind.name));
    }
}

// Covers the 82 hand-written kinds from HandWrittenKinds.
TEST(PictureKinds, EveryColourTypeAndDepthConvertsAsBefore)
{
    ExpectTodaysBytes(HandWrittenKinds());
}

// Covers the 36 kinds carrying colour space, resolution, offset and text chunks.
TEST(PictureKinds, ColourSpaceResolutionAndOffsetConvertAsBefore)
{
    ExpectTodaysBytes(KindsWithTheirChunks());
}

// Covers the nine pictures written by Qt's own PNG writer.
TEST(PictureKinds, PicturesOfQtsWritingConvertAsBefore)
{
    ExpectTodaysBytes(KindsOfQtsWriting());
}

// A layer is coded as its rows are unpacked when its picture's rows are
// grey bytes, and from the whole picture when not (or when its image is
// kept): both roads give every kind the same code.
TEST(PictureKinds, ALayerCodedAsItIsUnpackedCodesAsTheWholePicture)
{
    std::vector<Kind> kinds = HandWrittenKinds();
    // Joins all three groups (82 + 36 + 9 kinds), so both coding roads are compared on every
    // picture the digest tests use.
    for (std::vector<Kind> more : {KindsWithTheirChunks(), KindsOfQtsWriting()})
        kinds.insert(kinds.end(), more.begin(), more.end());
    LayerCodingPool::Settings whole;
    // Setting keepImageOf to this layer's number makes codeLayer keep the image, which, as the
    // comment above says, sends it through the whole-picture road.
    whole.keepImageOf = 1;
    int rowsHandedOn = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // With default settings, codeLayer takes the row-by-row road whenever the picture's rows
        // are grey bytes.
        const LayerCodingPool::Result coded = LayerCodingPool::codeLayer(1, kind.png, LayerCodingPool::Settings());
        const LayerCodingPool::Result fromWhole = LayerCodingPool::codeLayer(1, kind.png, whole);
        ASSERT_TRUE(fromWhole.ok) << fromWhole.error.toStdString();
        EXPECT_TRUE(coded.ok) << coded.error.toStdString();
        EXPECT_EQ(coded.size, fromWhole.size);
        EXPECT_EQ(coded.code, fromWhole.code);
        // Default settings keep no image, so the grey image must stay empty.
        EXPECT_TRUE(coded.grey.isNull());
        QImage image;
        QString error;
        bool handedOn = false;
        // The row callback does nothing. The call is made only to learn through handedOn whether
        // this picture's rows were handed on one at a time.
        ASSERT_TRUE(DecodePngRows(kind.png, [](const uchar*, int) {}, image, handedOn, error));
        // Counts the kinds that took the row road. The expected 12 are the ones listed in the
        // comment below.
        rowsHandedOn += handedOn;
    }
    // Grey 8-bit pictures without interlacing: plain, of 37 chunks, with
    // each of the seven colour spaces, resolution and offset, texts, and
    // Qt's grey.
    EXPECT_EQ(rowsHandedOn, 12);
}

} // namespace
