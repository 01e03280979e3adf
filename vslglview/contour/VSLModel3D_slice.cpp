#include "VSLModel3D.h"
#include "openshell.h"
#include "shelllabels.h"
#include "outlinetracer.h"
#include "ringpairing.h"
#include "slicegeometry.h"
#include "tracedlayers.h"

#include <QMutexLocker>

#include <QVector3D>

#include <algorithm>
#include <climits>
#include <limits>
#include <deque>

namespace contour {

int LabelShells(const MyMesh& mesh, QVector<uint>& shellOfFace)
{
    const uint32_t n = mesh.FaceCount();
    shellOfFace.fill(0, int(n));
    std::vector<uint8_t> seen(n, 0);
    std::deque<uint32_t> queue;
    int shells = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (seen[i])
            continue;
        const uint shell = uint(shells++);
        seen[i] = 1;
        shellOfFace[int(i)] = shell;
        queue.push_back(i);
        while (!queue.empty()) {
            const MyFace& f = mesh.face[queue.front()];
            queue.pop_front();
            for (int e = 0; e < 3; ++e) {
                const uint32_t g = f.ff[e];
                if (g >= n || seen[g])
                    continue;
                seen[g] = 1;
                shellOfFace[int(g)] = shell;
                queue.push_back(g);
            }
        }
    }
    return shells;
}

namespace {

// Every slot reads as `layers` empty layers; storage appears only where an
// outline is written.
void ResetSlots(ShellLayerContours& out, int slotCount, int layers)
{
    out = ShellLayerContours(slotCount, layers);
}

// Both slicers: record the job, lay out the planes, collect each plane's
// candidate faces and make sure the shell labels describe this face list
// (relabel rather than index past them when the caller skipped CountShells).
void BeginSlicing(VSLModel3D& model, const ShellMesh& cut, QVector<float>& layerHeights, PlaneCandidates& candidates,
                  float thickness, float top, float base)
{
    model.m_fLayerThick = thickness;
    model.m_fSliceTop = top;
    model.m_fSliceBase = base;
    layerHeights = LayerPlanes::Heights(thickness, top, base);
    model.m_nLayerCount = layerHeights.size();
    candidates.Build(cut.mesh, layerHeights);
    if (cut.shellOfFace.size() != int(cut.mesh.FaceCount()))
        cut.shellCount = LabelShells(cut.mesh, cut.shellOfFace);
}

// Each slot's storage laid out for the planes its faces reach (an open
// shell's go to `openSlot`), so that tracing never moves it, and `traced`
// told that readers may start.
void ReserveSlots(ShellLayerContours& out, const PlaneCandidates& candidates, const QVector<uint>& shellOfFace,
                  const std::vector<uint8_t>* openShell, int openSlot, TracedLayers* traced)
{
    const int slotCount = out.size();
    std::vector<int> first(size_t(slotCount), INT_MAX), last(size_t(slotCount), -1);
    for (int L = 0; L < candidates.PlaneCount(); ++L)
        for (const uint32_t* it = candidates.begin(L); it != candidates.end(L); ++it) {
            const uint shell = shellOfFace[int(*it)];
            const int slot = openShell && shell < openShell->size() && (*openShell)[shell] ? openSlot : int(shell);
            if (slot < 0 || slot >= slotCount)
                continue;
            first[size_t(slot)] = std::min(first[size_t(slot)], L);
            last[size_t(slot)] = L;
        }
    for (int slot = 0; slot < slotCount; ++slot)
        if (last[size_t(slot)] >= 0)
            out[slot].Reserve(first[size_t(slot)], last[size_t(slot)] + 1);
    if (traced)
        traced->Begin(candidates.PlaneCount(), openShell != nullptr);
}

// Marks the slots whose shells have an edge of more than two faces (see
// RingPairing); an open shell's mark goes to `openSlot`, where its
// outlines go.
void MarkGluedSlots(ShellLayerContours& out, const ShellMesh& cut, const RingPairing& rings,
                    const std::vector<uint8_t>* openShell, int openSlot)
{
    if (!rings.HasRings())
        return;
    const uint32_t n = cut.mesh.FaceCount();
    for (uint32_t f = 0; f < n; ++f) {
        if (!rings.OnRing(f))
            continue;
        const uint shell = cut.shellOfFace[int(f)];
        const int slot = openShell && shell < openShell->size() && (*openShell)[shell] ? openSlot : int(shell);
        if (slot >= 0 && slot < out.size())
            out[slot].setGlued(true);
    }
}

// The outlines traced in one plane from shells with edges of more than two
// faces. A layer of such a shell whose outlines all go round one simple
// closed surface is that solid's section filled even-odd, as for any shell.
// Any other is marked for a union: the outlines round each closed surface,
// turned to run counter-clockwise round its solid, make a group filled
// non-zero (a solid written twice counts once, an overlap is solid, a solid
// wound inside out keeps its region), the groups are united, and the
// partial outlines of open surfaces after them are filled even-odd.
class GluedPlane {
public:
    explicit GluedPlane(const RingPairing& rings) : m_rings(rings) {}

    void Add(int slot, const ClipperLib::Paths& outlines, uint32_t startFace, const OutlineTracer::Walk& walk)
    {
        const uint32_t surface = m_rings.SurfaceOf(startFace);
        const bool closed = walk.closed && m_rings.Closed(surface);
        const long long sense = m_rings.InsideOut(surface) ? -walk.agreement : walk.agreement;
        m_traced.push_back({slot, uint32_t(outlines.size() - 1), surface, closed, m_rings.Simple(surface), sense < 0});
    }

    void Finish(ShellLayerContours& out, int layer)
    {
        std::stable_sort(m_traced.begin(), m_traced.end(), [](const Traced& a, const Traced& b) { return a.slot < b.slot; });
        for (size_t i = 0; i < m_traced.size();) {
            size_t j = i;
            bool one = true; // all of one simple closed surface
            while (j < m_traced.size() && m_traced[j].slot == m_traced[i].slot) {
                const Traced& t = m_traced[j];
                one = one && t.closed && t.simple && t.surface == m_traced[i].surface;
                ++j;
            }
            if (!one)
                MarkUnion(out[m_traced[i].slot], layer, i, j);
            i = j;
        }
        m_traced.clear();
    }

private:
    struct Traced {
        int slot;
        uint32_t index; // in the slot's outlines of the layer
        uint32_t surface;
        bool closed, simple, reverse;
    };

    void MarkUnion(ShellLayerContours::Slot& slot, int layer, size_t from, size_t to)
    {
        // Closed surfaces' outlines first, a group to a surface.
        std::stable_sort(m_traced.begin() + long(from), m_traced.begin() + long(to), [](const Traced& a, const Traced& b) {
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
            const bool lastOfSurface =
                t.closed && (k + 1 == to || !m_traced[k + 1].closed || m_traced[k + 1].surface != t.surface);
            if (lastOfSurface)
                groupEnds.push_back(uint32_t(ordered.size()));
        }
        for (size_t k = 0; k < outlines.size(); ++k)
            if (!taken[k])
                ordered.push_back(std::move(outlines[k]));
        outlines.swap(ordered);
        slot.markUnion(layer, std::move(groupEnds));
    }

    const RingPairing& m_rings;
    std::vector<Traced> m_traced;
};

// Faces of open shells written twice over the same three corners (a glue
// face of solids each written whole): where an open shell's outlines run
// over them, two outlines run along one another, and the layer is united.
class TwinFaces {
public:
    TwinFaces(const MyMesh& mesh, const RingPairing& rings, const QVector<uint>& shellOfFace,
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
        for (size_t i = 1; i < onRings.size(); ++i)
            if (std::equal(onRings[i].v, onRings[i].v + 3, onRings[i - 1].v)) {
                Mark(onRings[i].face, mesh.FaceCount());
                Mark(onRings[i - 1].face, mesh.FaceCount());
            }
    }
    bool Any(const uint32_t* begin, const uint32_t* end) const
    {
        if (m_twin.empty())
            return false;
        for (const uint32_t* it = begin; it != end; ++it)
            if (m_twin[*it])
                return true;
        return false;
    }

private:
    void Mark(uint32_t f, uint32_t n)
    {
        if (m_twin.empty())
            m_twin.assign(n, 0);
        m_twin[f] = 1;
    }
    std::vector<uint8_t> m_twin;
};

} // namespace
} // namespace contour

void VSLModel3D::CountShells()
{
    QMutexLocker lock(m_pDataMutex);
    if (m_vShellOfFace.size() == int(m_mesh.FaceCount()))
        return;
    m_nShellCount = contour::LabelShells(m_mesh, m_vShellOfFace);
}

bool VSLModel3D::Z_Intersect(const vcg::Point3f& a, const vcg::Point3f& b, const float& z, ClipperLib::IntPoint& out)
{
    if (!contour::Reaches(a.Z(), b.Z(), z))
        return false;
    out = contour::CrossingPoint(a, b, z);
    return true;
}

namespace contour {
namespace {

int SliceClosedShells(VSLModel3D& model, const ShellMesh& cut, ShellLayerContours& out, QVector<float>& layerHeights,
                      float thickness, float top, float base, const std::atomic<bool>* stop, TracedLayers* traced)
{
    PlaneCandidates candidates;
    BeginSlicing(model, cut, layerHeights, candidates, thickness, top, base);
    const int layerCount = layerHeights.size();
    ResetSlots(out, cut.shellCount, layerCount);
    RingPairing rings;
    rings.Build(cut.mesh);
    MarkGluedSlots(out, cut, rings, nullptr, -1);
    ReserveSlots(out, candidates, cut.shellOfFace, nullptr, -1, traced);

    PlaneVisits visits(cut.mesh.FaceCount());
    OutlineTracer tracer(cut.mesh, visits, &rings);
    GluedPlane glued(rings);
    ClipperLib::Path path;
    OutlineTracer::Walk walk;
    for (int L = 0; L < layerCount; ++L) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        if (candidates.empty(L))
            continue;
        visits.StartPlane();
        const float h = layerHeights[L];
        for (const uint32_t* it = candidates.begin(L); it != candidates.end(L); ++it) {
            if (visits.IsVisited(*it) || !tracer.Trace(*it, h, path, &walk))
                continue;
            const int slot = int(cut.shellOfFace[int(*it)]);
            ClipperLib::Paths& outlines = out[slot][L];
            outlines.push_back(path);
            if (out[slot].isGlued())
                glued.Add(slot, outlines, *it, walk);
        }
        glued.Finish(out, L);
        if (traced)
            traced->Traced(L + 1);
    }
    return layerCount;
}

int SliceOpenShells(VSLModel3D& model, const ShellMesh& cut, ShellLayerContours& out, QVector<float>& layerHeights,
                    float thickness, float top, float base, const std::atomic<bool>* stop, TracedLayers* traced)
{
    const MyMesh& mesh = cut.mesh;
    PlaneCandidates candidates;
    BeginSlicing(model, cut, layerHeights, candidates, thickness, top, base);
    const int layerCount = layerHeights.size();
    const int shellCount = cut.shellCount;
    ResetSlots(out, shellCount + 1, layerCount);

    std::vector<uint8_t> openShell(size_t(shellCount), 0);
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f)
        if (BordersHole(mesh, f))
            openShell[cut.shellOfFace[int(f)]] = 1;
    RingPairing rings;
    rings.Build(mesh);
    MarkGluedSlots(out, cut, rings, &openShell, shellCount);
    ReserveSlots(out, candidates, cut.shellOfFace, &openShell, shellCount, traced);
    const TwinFaces twins(mesh, rings, cut.shellOfFace, openShell);

    PlaneVisits visits(mesh.FaceCount());
    OutlineTracer tracer(mesh, visits, &rings);
    GluedPlane glued(rings);
    OpenShellChainer chainer(mesh, cut.shellOfFace, openShell);
    ClipperLib::Path path;
    OutlineTracer::Walk walk;
    ClipperLib::Paths openOutlines;
    for (int L = 0; L < layerCount; ++L) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        if (candidates.empty(L))
            continue;
        visits.StartPlane();
        const float h = layerHeights[L];
        for (const uint32_t* it = candidates.begin(L); it != candidates.end(L); ++it) {
            const uint shell = cut.shellOfFace[int(*it)];
            if (visits.IsVisited(*it) || openShell[shell] || !tracer.Trace(*it, h, path, &walk))
                continue;
            ClipperLib::Paths& outlines = out[int(shell)][L];
            outlines.push_back(path);
            if (out[int(shell)].isGlued())
                glued.Add(int(shell), outlines, *it, walk);
        }
        glued.Finish(out, L);
        openOutlines.clear();
        chainer.Run(h, candidates.begin(L), candidates.end(L), visits, openOutlines);
        if (!openOutlines.empty()) {
            out[shellCount][L] = std::move(openOutlines);
            if (twins.Any(candidates.begin(L), candidates.end(L)))
                out[shellCount].markUnion(L, {});
        }
        if (traced)
            traced->Traced(L + 1);
    }
    return layerCount;
}

// The one choice between the roads: a mesh with a face bordering a hole (or
// too few faces to close anything) has its open shells chained; any other
// has every shell traced.
int CutShells(VSLModel3D& model, const ShellMesh& cut, ShellLayerContours& out, QVector<float>& layerHeights,
              float thickness, float top, float base, const std::atomic<bool>* stop, TracedLayers* traced)
{
    const MyMesh& mesh = cut.mesh;
    bool open = mesh.fn < 2;
    for (uint32_t f = 0; f < mesh.FaceCount() && !open; ++f)
        open = BordersHole(mesh, f);
    model.m_bSlicedOpenMesh = open;
    return open ? SliceOpenShells(model, cut, out, layerHeights, thickness, top, base, stop, traced)
                : SliceClosedShells(model, cut, out, layerHeights, thickness, top, base, stop, traced);
}

} // namespace
} // namespace contour

int VSLModel3D::SilceMeshX(ShellLayerContours& out, QVector<float>& layerHeights, float thickness, float top, float base,
                           const std::atomic<bool>* stop, contour::TracedLayers* traced)
{
    return contour::SliceClosedShells(*this, {m_mesh, m_vShellOfFace, m_nShellCount}, out, layerHeights, thickness, top,
                                      base, stop, traced);
}

int VSLModel3D::SilceMeshXX(ShellLayerContours& out, QVector<float>& layerHeights, float thickness, float top,
                            float base, const std::atomic<bool>* stop, contour::TracedLayers* traced)
{
    CheckHoles(); // the hole flags the repair report reads
    return contour::CutShells(*this, {m_mesh, m_vShellOfFace, m_nShellCount}, out, layerHeights, thickness, top, base,
                              stop, traced);
}

void VSLModel3D::KeepUnrefinedMesh(MyMesh&& replaced, QVector<vcg::Point3f>&& replacedCopy)
{
    if (m_pUnrefinedMesh)
        return; // the first one is the mesh as loaded
    m_pUnrefinedMesh = std::make_unique<UnrefinedMesh>();
    m_pUnrefinedMesh->mesh = std::move(replaced);
    m_pUnrefinedMesh->vertexCopy = std::move(replacedCopy);
}

int VSLModel3D::CutPlaced(const QMatrix4x4& matrix, ShellLayerContours& out, QVector<float>& layerHeights,
                          float thickness, float base, bool& openSlot, const std::atomic<bool>* stop,
                          contour::TracedLayers* traced)
{
    const bool unrefined = m_pUnrefinedMesh != nullptr;
    MyMesh& mesh = unrefined ? m_pUnrefinedMesh->mesh : m_mesh;
    const QVector<vcg::Point3f>& copy = unrefined ? m_pUnrefinedMesh->vertexCopy : m_vVertexCopy;
    if (!unrefined) {
        // The slicer rounds the heights it places (to the 1/1000 mm grid), so
        // no matrix stands for these positions: a coefficient that equals
        // nothing makes the next support run place the mesh anew.
        m_meshMatrix.fill(std::numeric_limits<float>::quiet_NaN());
    }
    const int vertexCount = int(std::min<qint64>(mesh.VertexCount(), copy.size()));
    float top = -10000.0f;
    for (int i = 0; i < vertexCount; ++i) {
        const QVector3D p = matrix * QVector3D(copy[i].X(), copy[i].Y(), copy[i].Z());
        mesh.vert[i].p = vcg::Point3f(p.x(), p.y(), p.z());
        if (p.z() > top)
            top = p.z();
    }
    int layers = 0;
    if (!unrefined) {
        layers = SilceMeshXX(out, layerHeights, thickness, top, base, stop, traced);
    } else {
        UnrefinedMesh& kept = *m_pUnrefinedMesh;
        layers = contour::CutShells(*this, {kept.mesh, kept.shellOfFace, kept.shellCount}, out, layerHeights,
                                    thickness, top, base, stop, traced);
    }
    openSlot = m_bSlicedOpenMesh;
    return layers;
}
