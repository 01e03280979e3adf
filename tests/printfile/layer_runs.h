#pragma once

// Layers of a print file compared by their runs, without expanding them
// into pixels: a tall print's layers expanded take gigabytes.

#include "printfiledecoder.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstdint>

namespace layerruns {

using Layer = QVector<DecodedRun>;

// Every layer's runs; empty with `error` set when the file does not read.
inline QVector<Layer> Read(const QString& path, std::string& error)
{
    QVector<Layer> layers;
    const VxsFile f = ReadVxs(path, false);
    if (!f.valid) {
        error = f.error;
        return layers;
    }
    for (const QByteArray& code : f.layers)
        layers.append(DecodeRuns(code, f.bits));
    return layers;
}

inline uint64_t Lit(const Layer& layer)
{
    uint64_t n = 0;
    for (const DecodedRun& r : layer)
        n += r.level != 0 ? r.count : 0;
    return n;
}

// Pixels whose level in `a` is above `aboveLevel` and which `b` leaves dark
// (a layer's runs end at its last lit pixel or at the frame's end).
inline uint64_t LitOnlyIn(const Layer& a, const Layer& b, uint8_t aboveLevel = 0)
{
    uint64_t n = 0, at = 0, aEnd = 0, bEnd = 0;
    int i = -1, j = -1;
    uint8_t aLevel = 0, bLevel = 0;
    for (;;) {
        while (aEnd <= at && ++i < a.size()) {
            aLevel = a[i].level;
            aEnd += a[i].count;
        }
        if (aEnd <= at)
            return n; // past a's last run
        while (bEnd <= at && ++j < b.size()) {
            bLevel = b[j].level;
            bEnd += b[j].count;
        }
        const bool bDark = bEnd <= at || bLevel == 0;
        const uint64_t next = bEnd > at ? std::min(aEnd, bEnd) : aEnd;
        if (aLevel > aboveLevel && bDark)
            n += next - at;
        at = next;
    }
}

// "layer: pixels of lit" for the first few layers of `a` that lose a
// pixel in `b`, and how many layers do.
inline QString LayersLosingPixels(const QVector<Layer>& a, const QVector<Layer>& b)
{
    QStringList lost;
    int layers = 0;
    for (int L = 0; L < a.size(); ++L) {
        const uint64_t n = LitOnlyIn(a[L], b.value(L));
        if (n == 0)
            continue;
        if (++layers <= 5)
            lost << QStringLiteral("%1: %2 of %3").arg(L).arg(n).arg(Lit(a[L]));
    }
    if (layers > 5)
        lost << QStringLiteral("... %1 layers in all").arg(layers);
    return lost.join(", ");
}

} // namespace layerruns
