// Feeds heaps of boxes on a small grid (sharing corners, edges and faces;
// some inside out, written twice, with a facet dropped or written again the
// other way) to the slicer and the layer step. Nothing may crash or read
// astray; every layer lies within the heap's box; whatever the boxes, a
// layer lights nothing outside the rectangles of the boxes the plane cuts;
// and a heap of whole boxes wound outward, some written twice, or one box
// with a facet written again the other way, lights all of them.
#include "VSLModel3D.h"
#include "clipper_checks.h"
#include "layers/layeroutlines.h"
#include "mesh/allocator.h"
#include "mesh/clean.h"
#include "mesh/topology.h"

#include <cmath>

namespace {

struct Box {
    int lo[3], hi[3];
};

// mode & 7: 0-3 whole and outward, 4 inside out, 5 a facet dropped, 6 a
// facet written again the other way, 7 written twice; (mode >> 3) % 12: the facet.
void AddBox(vcg::MyMesh& m, const Box& box, uint8_t mode)
{
    const int kind = mode & 7;
    const int facet = (mode >> 3) % 12;
    const int copies = kind == 7 ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
        const uint32_t v0 = vcg::tri::Allocator<vcg::MyMesh>::AddVertices(m, 8);
        for (uint32_t i = 0; i < 8; ++i)
            m.vert[v0 + i].p = vcg::Point3f(float(i & 1 ? box.hi[0] : box.lo[0]), float(i & 2 ? box.hi[1] : box.lo[1]),
                                            float(i & 4 ? box.hi[2] : box.lo[2]));
        static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (int face = 0; face < 12; ++face) {
            const int* c = quads[face / 2];
            const int half = face % 2;
            uint32_t tri[3] = {v0 + uint32_t(c[0]), v0 + uint32_t(c[1 + half]), v0 + uint32_t(c[2 + half])};
            if (kind == 4)
                std::swap(tri[1], tri[2]);
            const int writes = kind == 5 && face == facet ? 0 : kind == 6 && face == facet ? 2 : 1;
            for (int w = 0; w < writes; ++w) {
                const uint32_t f = vcg::tri::Allocator<vcg::MyMesh>::AddFaces(m, 1);
                for (int k = 0; k < 3; ++k)
                    m.face[f].v[k] = tri[k];
                if (w == 1)
                    std::swap(m.face[f].v[1], m.face[f].v[2]);
            }
        }
    }
}

using clippercheck::NetArea;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kBoxBytes = 7;
    if (size < kBoxBytes || size > 12 * kBoxBytes)
        return 0;
    VSLModel3D model;
    vcg::MyMesh& m = model.m_mesh;
    std::vector<Box> boxes;
    bool outward = true, open = false;
    int facetsAgain = 0;
    for (size_t at = 0; at + kBoxBytes <= size; at += kBoxBytes) {
        const uint8_t* b = data + at;
        Box box;
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = b[k] % 4;
            box.hi[k] = box.lo[k] + 1 + b[3 + k] % 3;
        }
        AddBox(m, box, b[6]);
        boxes.push_back(box);
        const int kind = b[6] & 7;
        outward = outward && kind != 4 && kind != 5 && kind != 6;
        open = open || kind == 5;
        facetsAgain += kind == 6 ? 1 : 0;
    }
    vcg::tri::Clean<vcg::MyMesh>::RemoveDuplicateVertex(m, true);
    vcg::tri::Allocator<vcg::MyMesh>::CompactVertexVector(m);
    vcg::tri::Allocator<vcg::MyMesh>::CompactFaceVector(m);
    vcg::tri::UpdateTopology<vcg::MyMesh>::FaceFace(m);
    vcg::tri::UpdateTopology<vcg::MyMesh>::VertexFace(m);
    model.CountShells();
    ShellLayerContours out;
    QVector<float> heights;
    const int layers = model.SilceMeshXX(out, heights, 0.5f, 7.f, 0.f);
    for (int L = 0; L < layers; ++L) {
        const ClipperLib::Paths outlines = layers::ModelLayerOutlines(out, L, model.m_bSlicedOpenMesh);
        for (const ClipperLib::Path& p : outlines)
            for (const ClipperLib::IntPoint& q : p)
                if (q.X < -1 || q.Y < -1 || q.X > 6001 || q.Y > 6001)
                    __builtin_trap();
        if (open)
            continue;
        ClipperLib::Paths rects;
        for (const Box& b : boxes)
            if (b.lo[2] < heights[L] && heights[L] < b.hi[2])
                rects.push_back({{b.lo[0] * 1000, b.lo[1] * 1000},
                                 {b.hi[0] * 1000, b.lo[1] * 1000},
                                 {b.hi[0] * 1000, b.hi[1] * 1000},
                                 {b.lo[0] * 1000, b.hi[1] * 1000}});
        const ClipperLib::Paths united = clippercheck::Combine(ClipperLib::ctUnion, rects, {});
        // The outlines run through the crossings, truncated to the micrometre.
        constexpr double kSlack = 100.0 * 1000.0;
        if (NetArea(clippercheck::Combine(ClipperLib::ctDifference, outlines, united)) > kSlack)
            __builtin_trap();
        const bool whole = outward || (facetsAgain == 1 && boxes.size() == 1);
        if (whole && std::fabs(NetArea(outlines) - NetArea(united)) > kSlack)
            __builtin_trap();
    }
    return 0;
}
