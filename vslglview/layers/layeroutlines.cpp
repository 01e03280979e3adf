/*
 * Builds each layer's model outlines from per-slot shell contours and merges support
 * cross-sections into them, all through Clipper unions. ModelLayerOutlines takes a single closed
 * shell's layer as it is, uniting it only when it is marked. Otherwise it sends every slot through
 * UniteSlotsOfLayer, which collects lone outlines turned counter-clockwise, joins slots of several
 * outlines even-odd and ends with one union of both. BuildModelLayerOutlines repeats this for
 * every layer, and MergeSupportPaths then replaces each layer's outlines with UniteLayer's items
 * and empties that support entry.
 */
#include "layers/layeroutlines.h"

#include "layers/layerunion.h"

#include <algorithm>
#include <utility>

namespace layers {

using ClipperLib::Path;
using ClipperLib::Paths;

bool UnitePaths(const Paths& subject, ClipperLib::PolyFillType subjectFill, const Paths& clip,
                ClipperLib::PolyFillType clipFill, Paths& result)
{
    Paths united;
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(subject, ClipperLib::ptSubject, true);
        clipper.AddPaths(clip, ClipperLib::ptClip, true);
        if (!clipper.Execute(ClipperLib::ctUnion, united, subjectFill, clipFill)) {
            result.clear();
            return false;
        }
    } catch (...) {
        // Clipper throws on coordinates beyond its range; report it as a value.
        result.clear();
        return false;
    }
    // Both inputs are fully read before `result` changes, so a caller may pass the same Paths as
    // subject and result, as UniteMarked does with `group`.
    result.swap(united);
    return true;
}

qint64 OrientationSum(const Path& outline) { return OrientationSum(outline.data(), outline.size()); }

qint64 OrientationSum(const ClipperLib::IntPoint* outline, size_t count)
{
    if (count < 2)
        return 0;
    // Unsigned arithmetic wraps instead of overflowing on absurd coordinates.
    quint64 sum = 0;
    // Running i up to count lets i % count close the outline back to point 0: a triangle adds
    // edges 0-1, 1-2 and 2-0.
    for (size_t i = 1; i <= count; ++i) {
        const ClipperLib::IntPoint& a = outline[i - 1];
        const ClipperLib::IntPoint& b = outline[i % count];
        // Counter-clockwise unit square (0,0),(1,0),(1,1),(0,1): the terms are 0, 0, (-1)*2 and 0,
        // so the sum is -2, minus twice the area.
        sum += quint64(b.X - a.X) * quint64(b.Y + a.Y);
    }
    return qint64(sum);
}

namespace {

const Paths& SlotLayer(const ShellLayerContours& contours, int slot, int layer)
{
    return contours[slot][layer];
}

// A marked layer of a slot as the region of its solids: each group of its
// leading outlines (one surface's) filled non-zero, the groups united, and
// the rest even-odd. The result is a union's own: no outline crosses
// another, outer ones run counter-clockwise and holes clockwise.
bool UniteMarked(const ShellLayerContours::Slot& slot, int layer, Paths& outlines)
{
    const std::vector<uint32_t>* groups = slot.unionOf(layer);
    if (!groups || outlines.empty())
        return false;
    Paths solids, group;
    size_t begin = 0;
    for (uint32_t end : *groups) {
        // Each entry is the cumulative end of a group, clamped to the outline count; a group
        // ending at or before `begin` is empty and skipped.
        const size_t to = std::min<size_t>(end, outlines.size());
        if (to <= begin)
            continue;
        // Even one outline: through an edge of several solids it may go
        // round two of them, one inside out, touching where it passes.
        group.assign(outlines.begin() + long(begin), outlines.begin() + long(to));
        // A group Clipper refuses is left out of `solids`, and `begin` still moves past it, so it
        // does not reach `rest` either.
        if (UnitePaths(group, ClipperLib::pftNonZero, Paths(), ClipperLib::pftNonZero, group))
            solids.insert(solids.end(), group.begin(), group.end());
        begin = to;
    }
    // Outlines after the last group's end are filled even-odd as the union's clip.
    const Paths rest(outlines.begin() + long(std::min(begin, outlines.size())), outlines.end());
    Paths united;
    if (!UnitePaths(solids, ClipperLib::pftNonZero, rest, ClipperLib::pftEvenOdd, united))
        return false;
    outlines.swap(united);
    return true;
}

Paths UniteSlotsOfLayer(const ShellLayerContours& contours, int layer, bool& isUnion)
{
    Paths singles;
    Paths multi;
    isUnion = false;
    Paths marked;
    for (int slot = 0; slot < contours.size(); ++slot) {
        const Paths* outlines = &SlotLayer(contours, slot, layer);
        if (outlines->empty())
            continue;
        if (contours[slot].unionOf(layer)) {
            // A copy is taken because UniteMarked rewrites its argument; on failure it leaves
            // `marked` unchanged and `outlines` still points at the slot's own contours.
            marked = *outlines;
            if (UniteMarked(contours[slot], layer, marked))
                outlines = &marked;
            if (outlines->empty())
                continue;
        }
        if (outlines->size() == 1) {
            const Path& outline = outlines->front();
            if (outline.size() < 3)
                continue;
            const qint64 s = OrientationSum(outline);
            // A zero orientation sum means no area, so the outline adds nothing and is dropped.
            if (s == 0)
                continue;
            if (s < 0) {
                singles.push_back(outline);
            } else {
                // Keep the first point first, then run backwards.
                Path reversed;
                reversed.reserve(outline.size());
                reversed.push_back(outline.front());
                // For a,b,c,d this gives a,d,c,b.
                reversed.insert(reversed.end(), outline.rbegin(), outline.rend() - 1);
                singles.push_back(std::move(reversed));
            }
            continue;
        }
        if (multi.empty()) {
            multi = *outlines;
            // Pointer identity tells whether this slot's outlines are the union UniteMarked just
            // made.
            isUnion = outlines == &marked; // a marked slot's union, until others join it
        } else {
            UnitePaths(multi, ClipperLib::pftEvenOdd, *outlines, ClipperLib::pftEvenOdd, multi);
            isUnion = true;
        }
    }
    if (singles.empty())
        return multi;
    // Clipper needs a subject: the first single serves, and its copy among the clip outlines adds
    // no further area.
    if (multi.empty())
        multi.push_back(singles.front());
    Paths united;
    UnitePaths(multi, ClipperLib::pftEvenOdd, singles, ClipperLib::pftNonZero, united);
    isUnion = true;
    return united;
}

} // namespace

Paths ModelLayerOutlines(const ShellLayerContours& contours, int layer, bool slicedOpen, bool* isUnion)
{
    bool united = false;
    Paths outlines;
    // With one closed shell its layer is used as is, and is rebuilt only when marked for a union.
    if (contours.size() == 1 && !slicedOpen) {
        outlines = SlotLayer(contours, 0, layer);
        united = UniteMarked(contours[0], layer, outlines);
    } else {
        outlines = UniteSlotsOfLayer(contours, layer, united);
    }
    if (isUnion)
        *isUnion = united;
    return outlines;
}

QVector<Paths> BuildModelLayerOutlines(const ShellLayerContours& contours, int layerCount, bool slicedOpen)
{
    QVector<Paths> outlines;
    if (layerCount <= 0)
        return outlines;
    outlines.resize(layerCount);
    for (int layer = 0; layer < layerCount; ++layer)
        outlines[layer] = ModelLayerOutlines(contours, layer, slicedOpen);
    return outlines;
}

void MergeSupportPaths(QVector<Paths>& modelOutlines, QVector<Paths>& supports)
{
    // Layers beyond the shorter of the two vectors are left untouched.
    const int layerCount = std::min(modelOutlines.size(), supports.size());
    LayerOutlines united;
    for (int layer = 0; layer < layerCount; ++layer) {
        Paths& support = supports[layer];
        if (support.empty())
            continue;
        // The SupportOutline entries point into `support`, so it is cleared only after the items
        // have been copied into `merged`.
        UniteLayer(modelOutlines[layer], PlainSupportOutlines(support), nullptr, united);
        Paths merged;
        merged.reserve(united.items.size());
        for (const LayerOutlines::Item& item : united.items)
            merged.push_back(*item.path);
        modelOutlines[layer].swap(merged);
        support.clear();
    }
}

} // namespace layers
