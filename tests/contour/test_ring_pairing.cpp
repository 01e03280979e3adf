// Faces round edges of more than two faces paired into the solids they
// bound, and each layer of such a shell as the union of those solids.
#include "sliced.h"
#include "clipper_checks.h"
#include "contour/ringpairing.h"
#include "layers/layeroutlines.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using Mesh = QVector<VSLTriangle3D>;
using contour::RingPairing;

Mesh Box(float x0, float y0, float z0, float x1, float y1, float z1) { return testmesh::Box({x0, y0, z0}, {x1, y1, z1}); }

// What the pairing made of a mesh: its closed surfaces, those inside out,
// those through an edge twice, and the faces left on open surfaces.
struct Surfaces {
    int closed = 0, insideOut = 0, notSimple = 0;
    std::set<uint32_t> openFaces;
};

Surfaces Pair(const Mesh& tris, bool* hasRings = nullptr)
{
    auto model = ModelOf(tris);
    RingPairing rings;
    const bool built = rings.Build(model->m_mesh);
    if (hasRings)
        *hasRings = built;
    Surfaces s;
    if (!built)
        return s;
    std::set<uint32_t> seen;
    for (uint32_t f = 0; f < model->m_mesh.FaceCount(); ++f) {
        const uint32_t id = rings.SurfaceOf(f);
        if (!rings.Closed(id))
            s.openFaces.insert(f);
        if (!seen.insert(id).second || !rings.Closed(id))
            continue;
        ++s.closed;
        s.insideOut += rings.Turned(f) ? 1 : 0; // its first face: written inside out
        EXPECT_FALSE(rings.InsideOut(id)) << "a closed surface left facing inward";
        s.notSimple += rings.Simple(id) ? 0 : 1;
    }
    return s;
}

Mesh Reversed(const Mesh& tris, std::initializer_list<int> which)
{
    Mesh out;
    for (int i : which)
        out << testmesh::InsideOut({tris[i]}).front();
    return out;
}

TEST(RingPairing, PairsTheFacesRoundEachEdgeIntoTheSolidsTheyBound)
{
    const Mesh a = Box(0, 0, 0, 10, 10, 5), b = Box(10, 0, 0, 20, 10, 5);
    const Mesh cube = testmesh::Cube(10.f);
    const struct {
        const char* name;
        Mesh mesh;
        int closed, insideOut, notSimple;
        std::set<uint32_t> openFaces;
    } cases[] = {
        {"two boxes glued on a face", a + b, 2, 0, 0, {}},
        {"two boxes glued, the second inside out", a + testmesh::InsideOut(b), 2, 1, 0, {}},
        {"two boxes glued, the first inside out", testmesh::InsideOut(a) + b, 2, 1, 0, {}},
        // Pairing starts with the copies' own faces; each copy closes.
        {"a cube written twice", cube + cube, 2, 0, 0, {}},
        {"a cube written twice, the copy inside out", cube + testmesh::InsideOut(cube), 2, 1, 0, {}},
        {"a cube with a facet written again the other way", cube + Reversed(cube, {3}), 1, 0, 0, {12}},
        {"a cube with two facets written again", cube + Mesh{cube[3], cube[7]}, 1, 0, 0, {12, 13}},
        // Of a facet written twice the first written is paired.
        {"a cube with a facet written again first", Mesh{cube[3]} + cube, 1, 0, 0, {4}},
        {"two cubes touching on an edge", cube + testmesh::Cube(10.f, {10, 10, 0}), 2, 0, 0, {}},
        {"a box over half of another, sharing a face", a + Box(0, 0, 0, 10, 10, 8), 2, 0, 0, {}},
    };
    for (const auto& c : cases) {
        bool rings = false;
        const Surfaces s = Pair(c.mesh, &rings);
        EXPECT_TRUE(rings) << c.name;
        EXPECT_EQ(s.closed, c.closed) << c.name;
        EXPECT_EQ(s.insideOut, c.insideOut) << c.name;
        EXPECT_EQ(s.notSimple, c.notSimple) << c.name;
        EXPECT_EQ(s.openFaces, c.openFaces) << c.name;
    }
    bool rings = true;
    Pair(cube, &rings);
    EXPECT_FALSE(rings) << "a cube has no edge of more than two faces";
}

using clippercheck::NetArea;

// One layer of a shell, as the slicer and the layer step make it, in mm².

double LayerArea(const Mesh& tris, float planeMm, bool* isUnion = nullptr)
{
    Sliced s = Slice(tris, 0.1f, 100.f);
    const int L = int(planeMm / 0.1f);
    bool united = false;
    const ClipperLib::Paths out = layers::ModelLayerOutlines(s.out, L, s.model->m_bSlicedOpenMesh, &united);
    if (isUnion)
        *isUnion = united;
    return NetArea(out) / 1e6;
}

// Boxes [0, 10] and [10, 20] without their shared faces, and one wall at x = 10.
Mesh WallBetween()
{
    Mesh out;
    for (const VSLTriangle3D& t : Box(0, 0, 0, 10, 10, 5) + Box(10, 0, 0, 20, 10, 5))
        if (!(t.vertices[0].x() == 10 && t.vertices[1].x() == 10 && t.vertices[2].x() == 10))
            out << t;
    for (const VSLTriangle3D& t : Box(0, 0, 0, 10, 10, 5))
        if (t.vertices[0].x() == 10 && t.vertices[1].x() == 10 && t.vertices[2].x() == 10)
            out << t;
    return out;
}
Mesh B3() { return Box(0, 0, 0, 10, 10, 5) + Box(10, 0, 0, 20, 10, 5) + Box(0, 10, 0, 10, 20, 5); }

TEST(RingPairing, EachLayerIsTheUnionOfTheSolids)
{
    const Mesh a = Box(0, 0, 0, 10, 10, 5), b = Box(10, 0, 0, 20, 10, 5);
    const Mesh cube = testmesh::Cube(10.f);
    const Mesh tube = testmesh::UnweldedTube(32, 8, 4, 6, 0.f);
    const double tubeArea = LayerArea(tube, 3.f);
    ASSERT_GT(tubeArea, 100.0);
    const struct {
        const char* name;
        Mesh mesh;
        double areaMm2;
        bool united;
    } cases[] = {
        {"a cube", cube, 100, false},
        {"a cube written twice", cube + cube, 100, true},
        {"a cube written twice, the copy inside out", cube + testmesh::InsideOut(cube), 100, true},
        {"a tube written twice", tube + tube, tubeArea, true},
        {"two boxes glued, the second inside out", a + testmesh::InsideOut(b), 200, true},
        {"a box overlapping the second of two glued", a + b + Box(10, 0, 0, 25, 10, 5), 250, true},
        {"a box inside the first of two glued", a + b + Box(0, 0, 0, 5, 10, 5), 200, true},
        {"a cube with a facet written again the other way", cube + Reversed(cube, {5, 6}), 100, false},
        {"a cube with a facet written again", cube + Mesh{cube[5]}, 100, false},
        {"two boxes with one wall between them", WallBetween(), 200, true},
        {"three boxes round one edge", B3(), 300, true},
        // A box inside out within another, glued to a third at one edge.
        {"a box inside out in a plate, beside a box", Box(15, 15, 0, 30, 30, 5) + testmesh::InsideOut(Box(15, 15, 0, 20, 25, 10)) + Box(5, 15, 0, 15, 30, 10), 375, true},
        {"a box inside out in another, glued to a third", testmesh::InsideOut(Box(0, 10, 0, 5, 15, 10)) + Box(0, 5, 0, 5, 15, 10) + Box(5, 5, 0, 15, 15, 10), 150, true},
        {"a box written twice, once inside out, beside a taller one", testmesh::InsideOut(Box(5, 0, 0, 20, 5, 5)) + Box(5, 0, 0, 20, 5, 5) + Box(5, 5, 0, 20, 10, 10), 150, true},
        // The facet written again lies on the face the other box stands against.
        {"a box written twice, a facet of one copy again the other way, beside a box written twice",
         Box(3, 3, 0, 4, 4, 5) + Reversed(Box(3, 3, 0, 4, 4, 5), {9}) + Box(3, 3, 0, 4, 4, 5) + Box(2, 3, 0, 3, 4, 8) +
             Box(2, 3, 0, 3, 4, 8),
         2, true},
    };
    for (const auto& c : cases) {
        bool united = false;
        EXPECT_NEAR(LayerArea(c.mesh, 2.5f, &united), c.areaMm2, 0.01) << c.name;
        EXPECT_EQ(united, c.united) << c.name;
    }
}

} // namespace

// Heaps of boxes with corners on a 5 mm grid, so that they share corners,
// edges and faces: each layer is the union of the boxes, against the union
// of their rectangles computed apart. Boxes overlapping as they fall, some
// written twice, wound outward or some inside out; and boxes side by side
// (touching, never overlapping), any of them written inside out or twice.
struct Heap {
    Mesh mesh;
    ClipperLib::Paths rects;
    QStringList boxes;
};

class Lcg {
public:
    int operator()(int n)
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return int((m_state >> 33) % quint64(n));
    }

private:
    quint64 m_state = 12345;
};

void AddBox(Heap& heap, int x0, int y0, int x1, int y1, int z1, bool insideOut, bool twice)
{
    Mesh box = Box(x0, y0, 0, x1, y1, z1);
    if (insideOut)
        box = testmesh::InsideOut(box);
    heap.mesh += box;
    if (twice)
        heap.mesh += box;
    heap.rects.push_back({{x0 * 1000, y0 * 1000}, {x1 * 1000, y0 * 1000}, {x1 * 1000, y1 * 1000}, {x0 * 1000, y1 * 1000}});
    heap.boxes << QStringLiteral("[%1, %2] x [%3, %4] x [0, %5]%6%7")
                      .arg(x0).arg(x1).arg(y0).arg(y1).arg(z1)
                      .arg(insideOut ? " inside out" : "")
                      .arg(twice ? " twice" : "");
}

Heap Overlapping(Lcg& next, bool insideOut)
{
    Heap heap;
    const int count = 2 + next(6);
    for (int k = 0; k < count; ++k) {
        const int x0 = 5 * next(4), y0 = 5 * next(4);
        AddBox(heap, x0, y0, x0 + 5 * (1 + next(3)), y0 + 5 * (1 + next(3)), 5 * (1 + next(2)),
               insideOut && next(3) == 0, next(5) == 0);
    }
    return heap;
}

Heap SideBySide(Lcg& next)
{
    Heap heap;
    bool taken[4][4] = {};
    for (int k = 0; k < 16; ++k) {
        const int i = next(4), j = next(4);
        if (taken[i][j] || next(5) < 2)
            continue;
        // One cell, or two along x or y where the second is free.
        const int wide = next(3);
        int i1 = i + 1, j1 = j + 1;
        if (wide == 1 && i + 1 < 4 && !taken[i + 1][j])
            i1 = i + 2;
        else if (wide == 2 && j + 1 < 4 && !taken[i][j + 1])
            j1 = j + 2;
        for (int a = i; a < i1; ++a)
            for (int b = j; b < j1; ++b)
                taken[a][b] = true;
        AddBox(heap, 5 * i, 5 * j, 5 * i1, 5 * j1, 5 * (1 + next(2)), next(3) == 0, next(5) == 0);
    }
    return heap;
}

TEST(RingPairing, HeapsOfBoxesSliceAsTheUnionOfTheirBoxes)
{
    Lcg next;
    const struct {
        const char* name;
        std::function<Heap(Lcg&)> make;
    } kinds[] = {{"overlapping", [](Lcg& n) { return Overlapping(n, false); }},
                 {"overlapping, some inside out", [](Lcg& n) { return Overlapping(n, true); }},
                 {"side by side", SideBySide}};
    for (const auto& kind : kinds) {
        int wrong = 0, checked = 0;
        for (int trial = 0; trial < 300; ++trial) {
            const Heap heap = kind.make(next);
            if (heap.rects.empty())
                continue;
            const ClipperLib::Paths united = clippercheck::Combine(ClipperLib::ctUnion, heap.rects, {});
            Sliced s = Slice(heap.mesh, 0.1f, 100.f);
            const double got = NetArea(layers::ModelLayerOutlines(s.out, 25, s.model->m_bSlicedOpenMesh)) / 1e6;
            const double expected = NetArea(united) / 1e6;
            ++checked;
            if (std::fabs(got - expected) > 0.01 && ++wrong <= 3)
                ADD_FAILURE() << kind.name << " heap " << trial << ": " << got << " mm2 for " << expected
                              << " mm2 of " << heap.boxes.join("; ").toStdString();
        }
        EXPECT_EQ(wrong, 0) << kind.name;
        EXPECT_GT(checked, 250) << kind.name;
    }
}
