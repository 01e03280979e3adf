#include "VSLModel3D.h"
#include "openshell.h"
#include "shelllabels.h"
#include "outlinetracer.h"
#include "ringpairing.h"
#include "solidoutlines.h"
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

// Traces the outlines of the closed shells in one plane into their slots,
// and marks the layers of shells of several solids that need a union.
class ClosedShellPlanes {
public:
    ClosedShellPlanes(const ShellMesh& cut, const RingPairing& rings, PlaneVisits& visits)
        : m_cut(cut), m_visits(visits), m_tracer(cut.mesh, visits, &rings), m_glued(rings)
    {
    }
    // Faces of the shells `open` marks are left for the chainer.
    void Trace(ShellLayerContours& out, const PlaneCandidates& candidates, int layer, float h,
               const std::vector<uint8_t>* open = nullptr)
    {
        for (const uint32_t* it = candidates.begin(layer); it != candidates.end(layer); ++it) {
            const int slot = int(m_cut.shellOfFace[int(*it)]);
            if (m_visits.IsVisited(*it) || (open && (*open)[size_t(slot)]) || !m_tracer.Trace(*it, h, m_path, &m_walk))
                continue;
            ClipperLib::Paths& outlines = out[slot][layer];
            outlines.push_back(m_path);
            if (out[slot].isGlued())
                m_glued.Add(slot, outlines, *it, m_walk);
        }
        m_glued.Finish(out, layer);
    }

private:
    const ShellMesh& m_cut;
    PlaneVisits& m_visits;
    OutlineTracer m_tracer;
    GluedPlane m_glued;
    ClipperLib::Path m_path;
    OutlineTracer::Walk m_walk;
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
    ClosedShellPlanes closed(cut, rings, visits);
    for (int L = 0; L < layerCount; ++L) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        if (candidates.empty(L))
            continue;
        visits.StartPlane();
        closed.Trace(out, candidates, L, layerHeights[L]);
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
    ClosedShellPlanes closed(cut, rings, visits);
    OpenShellChainer chainer(mesh, cut.shellOfFace, openShell);
    ClipperLib::Paths openOutlines;
    for (int L = 0; L < layerCount; ++L) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        if (candidates.empty(L))
            continue;
        visits.StartPlane();
        const float h = layerHeights[L];
        closed.Trace(out, candidates, L, h, &openShell);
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
