/*
 * GluedPlane records, for each outline traced in one plane, the surface it started on and whether
 * that surface is closed, simple and inside out. Finish then leaves alone each slot whose outlines
 * all go round one simple closed surface, and reorders the rest into per-surface groups, marking
 * that layer for a union. Add must follow each append, and Finish runs once the plane is traced
 * and empties the list for the next plane. TwinFaces finds ring faces of open shells that repeat
 * the same three corners, so callers can ask whether an outline ran over one.
 */
#include "solidoutlines.h"

#include <algorithm>

namespace contour {

void GluedPlane::Add(int slot, const ClipperLib::Paths& outlines, uint32_t startFace, const OutlineTracer::Walk& walk)
{
    // The outline is taken to be the last one appended, so Add must come right after its append
    // and before the next one.
    const uint32_t surface = m_rings.SurfaceOf(startFace);
    const bool closed = walk.closed && m_rings.Closed(surface);
    // An inside-out surface flips the walk's agreement; a negative result marks the outline to be
    // reversed so it runs counter-clockwise round its solid.
    const long long sense = m_rings.InsideOut(surface) ? -walk.agreement : walk.agreement;
    m_traced.push_back({slot, uint32_t(outlines.size() - 1), surface, closed, m_rings.Simple(surface), sense < 0});
}

void GluedPlane::Finish(ShellLayerContours& out, int layer)
{
    // Stable, so each slot's outlines keep their tracing order for the grouping below.
    std::stable_sort(m_traced.begin(), m_traced.end(), [](const Traced& a, const Traced& b) { return a.slot < b.slot; });
    for (size_t i = 0; i < m_traced.size();) {
        size_t j = i;
        bool one = true; // all of one simple closed surface
        while (j < m_traced.size() && m_traced[j].slot == m_traced[i].slot) {
            const Traced& t = m_traced[j];
            one = one && t.closed && t.simple && t.surface == m_traced[i].surface;
            ++j;
        }
        // A single simple closed surface per slot is filled even-odd as traced; two surfaces, an
        // open one, or a surface passing an edge twice needs the union.
        if (!one)
            MarkUnion(out[m_traced[i].slot], layer, i, j);
        i = j;
    }
    m_traced.clear();
}

void GluedPlane::MarkUnion(ShellLayerContours::Slot& slot, int layer, size_t from, size_t to)
{
    // Closed surfaces' outlines first, a group to a surface.
    std::stable_sort(m_traced.begin() + long(from), m_traced.begin() + long(to), [](const Traced& a, const Traced& b) {
        // For closed surfaces 2 and 0 and one open outline, the order becomes surface 0, surface
        // 2, then the open one.
        return a.closed != b.closed ? a.closed : a.closed && a.surface < b.surface;
    });
    ClipperLib::Paths& outlines = slot[layer];
    ClipperLib::Paths ordered;
    ordered.reserve(outlines.size());
    std::vector<uint8_t> taken(outlines.size(), 0);
    std::vector<uint32_t> groupEnds;
    for (size_t k = from; k < to; ++k) {
        const Traced& t = m_traced[k];
        if (t.index >= outlines.size() || taken[t.index])
            continue;
        taken[t.index] = 1;
        ClipperLib::Path& p = outlines[t.index];
        if (t.closed && t.reverse)
            std::reverse(p.begin(), p.end());
        ordered.push_back(std::move(p));
        // With one outline each for surfaces 0 and 2, groupEnds becomes {1, 2}.
        const bool lastOfSurface =
            t.closed && (k + 1 == to || !m_traced[k + 1].closed || m_traced[k + 1].surface != t.surface);
        if (lastOfSurface)
            groupEnds.push_back(uint32_t(ordered.size()));
    }
    // Outlines not traced in this plane keep their order after the groups.
    for (size_t k = 0; k < outlines.size(); ++k)
        if (!taken[k])
            ordered.push_back(std::move(outlines[k]));
    outlines.swap(ordered);
    slot.markUnion(layer, std::move(groupEnds));
}

TwinFaces::TwinFaces(const MyMesh& mesh, const RingPairing& rings, const QVector<uint>& shellOfFace,
                     const std::vector<uint8_t>& openShell)
{
    if (!rings.HasRings())
        return;
    struct Corners {
        uint32_t v[3];
        uint32_t face;
    };
    std::vector<Corners> onRings;
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        const uint shell = shellOfFace[int(f)];
        if (!rings.OnRing(f) || shell >= openShell.size() || !openShell[shell])
            continue;
        Corners c{{mesh.face[f].v[0], mesh.face[f].v[1], mesh.face[f].v[2]}, f};
        std::sort(c.v, c.v + 3);
        onRings.push_back(c);
    }
    std::sort(onRings.begin(), onRings.end(), [](const Corners& a, const Corners& b) {
        return std::lexicographical_compare(a.v, a.v + 3, b.v, b.v + 3);
    });
    // Sorting puts equal triples side by side, so every copy is marked; three copies mark all
    // three.
    for (size_t i = 1; i < onRings.size(); ++i)
        if (std::equal(onRings[i].v, onRings[i].v + 3, onRings[i - 1].v)) {
            Mark(onRings[i].face, mesh.FaceCount());
            Mark(onRings[i - 1].face, mesh.FaceCount());
        }
}

bool TwinFaces::Any(const uint32_t* begin, const uint32_t* end) const
{
    if (m_twin.empty())
        return false;
    for (const uint32_t* it = begin; it != end; ++it)
        if (m_twin[*it])
            return true;
    return false;
}

void TwinFaces::Mark(uint32_t f, uint32_t n)
{
    // Allocated at the first twin, so Any returns false at once when there are none.
    if (m_twin.empty())
        m_twin.assign(n, 0);
    m_twin[f] = 1;
}

} // namespace contour
