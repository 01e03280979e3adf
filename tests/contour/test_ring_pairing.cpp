// Faces round edges of more than two faces paired into the solids they
// bound, and each layer of such a shell as the union of those solids.
#include "sliced.h"
#include "clipper_checks.h"
#include "contour/ringpairing.h"
#include "layers/layeroutlines.h"

#include <gtest/gtest.h>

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
        s.insideOut += rings.InsideOut(id) ? 1 : 0;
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

// One layer of a shell, as the slicer and the layer step make it, in mm².
double LayerArea(const Mesh& tris, float planeMm, bool* isUnion = nullptr)
{
    Sliced s = Slice(tris, 0.1f, 100.f);
    const int L = int(planeMm / 0.1f);
    bool united = false;
    const ClipperLib::Paths out = layers::ModelLayerOutlines(s.out, L, s.model->m_bSlicedOpenMesh, &united);
    if (isUnion)
        *isUnion = united;
    return clippercheck::AreaOf(out) / 1e6;
}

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
    };
    for (const auto& c : cases) {
        bool united = false;
        EXPECT_NEAR(LayerArea(c.mesh, 2.5f, &united), c.areaMm2, 0.01) << c.name;
        EXPECT_EQ(united, c.united) << c.name;
    }
}

} // namespace
