#pragma once

// A layer against a reference layer away from the reference's outline:
// pixels whose whole neighbourhood the reference lights fully must stay lit
// (fully, unless only kept lit is asked), and pixels whose whole
// neighbourhood it leaves dark must stay dark. Along the outline, where the
// rasteriser's coverage meets the edge, a level may differ.

#include "layer_runs.h"

#include <QString>

#include <cstdint>

namespace layerruns {

struct AwayFromOutline {
    uint64_t inside = 0;     // pixels well inside the reference
    uint64_t lost = 0;       // of them, dark (or, when full light is asked, below it)
    uint64_t outside = 0;    // pixels well outside the reference
    uint64_t added = 0;      // of them, lit
    QString first;           // where the first fault lies
};

inline AwayFromOutline CompareAwayFromOutline(const Layer& reference, const Layer& layer, int width, int height,
                                              bool insideFull, bool outsideDark)
{
    constexpr uint8_t kFull = 0xF0;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    QVector<uint8_t> ref = ExpandRuns(reference, pixels), got = ExpandRuns(layer, pixels);
    ref.resize(int(pixels));
    got.resize(int(pixels));
    AwayFromOutline r;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            bool allFull = true, allDark = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint8_t level = ref[(y + dy) * width + x + dx];
                    allFull = allFull && level == kFull;
                    allDark = allDark && level == 0;
                }
            const uint8_t level = got[y * width + x];
            if (allFull) {
                ++r.inside;
                if (insideFull ? level != kFull : level == 0) {
                    if (r.lost++ == 0 && r.first.isEmpty())
                        r.first = QStringLiteral("(%1, %2) inside at 0x%3").arg(x).arg(y).arg(level, 2, 16, QChar('0'));
                }
            } else if (allDark) {
                ++r.outside;
                if (outsideDark && level != 0) {
                    if (r.added++ == 0 && r.first.isEmpty())
                        r.first = QStringLiteral("(%1, %2) outside at 0x%3").arg(x).arg(y).arg(level, 2, 16, QChar('0'));
                }
            }
        }
    return r;
}

} // namespace layerruns
