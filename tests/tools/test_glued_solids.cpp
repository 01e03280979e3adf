// Parts written as solids glued face to face (every edge of a shared face
// has four faces) slice into the same model pixels with supports as without:
// supports may add pixels, never take one away. Each row goes through
// `pipeline` twice and is read back with the tests' own decoder.
#include "layer_runs.h"
#include "outline_diff.h"
#include "test_meshes.h"
#include "tool_run.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

using Mesh = QVector<VSLTriangle3D>;
using Corners = QPair<QVector3D, QVector3D>;

Mesh TwinBoxes() { return testmesh::GluedBoxes({Corners({0, 0, 0}, {20, 20, 30}), Corners({20, 0, 0}, {40, 20, 30})}); }
Mesh BoxesInAnL()
{
    return testmesh::GluedBoxes({Corners({0, 0, 0}, {20, 20, 30}), Corners({20, 0, 0}, {40, 20, 30}),
                                 Corners({0, 20, 0}, {20, 40, 30})});
}
Mesh BoxOnABox() { return testmesh::GluedBoxes({Corners({0, 0, 0}, {20, 20, 15}), Corners({0, 0, 15}, {20, 20, 30})}); }
Mesh CylinderInAWall() { return testmesh::CylinderWeldedIntoWall(); }
Mesh ArmOverBase() { return testmesh::ArmOverBaseOfCubes(); }

struct Row {
    const char* name;
    Mesh (*make)();
    bool glued;      // else the same solid with its shared faces written once
    int machineCode; // 10 turns its layers, 300 does not
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << r.name << (r.glued ? " glued" : " written once") << " code " << r.machineCode;
}

// What a run of `pipeline` wrote: each layer's runs, and the islands it told.
struct Written {
    int exitCode = -1;
    QString output;
    QVector<layerruns::Layer> layers;
    QString islands;
};

constexpr int kWidth = 800, kHeight = 600;

Written Pipeline(const QString& stl, const QString& out, int machineCode, bool supports, int width = kWidth,
                 int height = kHeight)
{
    QStringList args{"--width", QString::number(width), "--height", QString::number(height), "--pixel-um", "76.5",
                     "--thickness", "0.1", "--machine-code", QString::number(machineCode), "--out", out};
    // Lift 0: the part stands where it stood without supports.
    if (supports)
        args << "--supports" << "1,0.6,1.1,0";
    args << stl;
    const ToolRun run = Start(PIPELINE_EXE, args);
    Written w;
    w.exitCode = run.exitCode;
    w.output = run.lines.join('\n') + '\n' + run.errors;
    if (w.exitCode != 0)
        return w;
    const QRegularExpressionMatch m = QRegularExpression("^islands .*$", QRegularExpression::MultilineOption)
                                          .match(w.output);
    w.islands = m.captured(0);
    std::string error;
    w.layers = layerruns::Read(out, error);
    if (!error.empty()) {
        w.exitCode = -2;
        w.output += "\nunreadable print file: " + QString::fromStdString(error);
    }
    return w;
}

QString LayersLosingPixels(const Written& a, const Written& b) { return layerruns::LayersLosingPixels(a.layers, b.layers); }

class GluedSolids : public ::testing::TestWithParam<Row> {
protected:
    QTemporaryDir dir;
    QString Stl(const QString& name, const Mesh& tris)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testmesh::WriteFile(path, testmesh::BinaryStl(tris)));
        return path;
    }
};

TEST_P(GluedSolids, SupportsTakeNoModelPixel)
{
    const Row& row = GetParam();
    const Mesh glued = row.make();
    const Mesh once = testmesh::WithoutSharedFaces(glued);
    ASSERT_LT(once.size(), glued.size()) << "the shape shares no face";
    const QString stl = Stl("part.stl", row.glued ? glued : once);
    const Written plain = Pipeline(stl, dir.filePath("plain.vxs"), row.machineCode, false);
    ASSERT_EQ(plain.exitCode, 0) << plain.output.toStdString();
    const Written supported = Pipeline(stl, dir.filePath("supported.vxs"), row.machineCode, true);
    ASSERT_EQ(supported.exitCode, 0) << supported.output.toStdString();
    ASSERT_EQ(supported.layers.size(), plain.layers.size());
    ASSERT_GE(plain.layers.size(), 200); // 20 or 30 mm tall
    EXPECT_EQ(LayersLosingPixels(plain, supported).toStdString(), "") << "model pixels the supported layers lose";
    // Every layer holds the part; nothing starts in mid-air, supports included.
    for (int L = 0; L < plain.layers.size(); ++L)
        ASSERT_GT(layerruns::Lit(plain.layers[L]), 0u) << L;
    EXPECT_EQ(plain.islands.toStdString(), "islands support=0 model=0");
    EXPECT_EQ(supported.islands.toStdString(), "islands support=0 model=0") << supported.output.toStdString();
    if (!row.glued)
        return;
    // Glued or written once, the plain road lights the same solid.
    const Written control = Pipeline(Stl("once.stl", once), dir.filePath("once.vxs"), row.machineCode, false);
    ASSERT_EQ(control.exitCode, 0) << control.output.toStdString();
    EXPECT_EQ(LayersLosingPixels(control, plain).toStdString(), "") << "pixels of the solid written once that the glued part loses";
    EXPECT_EQ(LayersLosingPixels(plain, control).toStdString(), "") << "pixels the glued part lights beyond the solid";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GluedSolids,
    ::testing::Values(Row{"two boxes", TwinBoxes, true, 300}, Row{"two boxes", TwinBoxes, true, 10},
                      Row{"two boxes", TwinBoxes, false, 300}, Row{"three boxes in an L", BoxesInAnL, true, 300},
                      Row{"three boxes in an L", BoxesInAnL, false, 300},
                      Row{"a box on a box", BoxOnABox, true, 300}, Row{"a box on a box", BoxOnABox, false, 300},
                      Row{"a cylinder in a wall", CylinderInAWall, true, 300},
                      Row{"a cylinder in a wall", CylinderInAWall, true, 10},
                      Row{"a cylinder in a wall", CylinderInAWall, false, 300},
                      Row{"an arm over a base of cubes", ArmOverBase, true, 300},
                      Row{"an arm over a base of cubes", ArmOverBase, true, 10},
                      Row{"an arm over a base of cubes", ArmOverBase, false, 300}));

// Meshes the other suites slice with supports: at lift 0 the supported
// layers light every pixel the plain ones do, but for pixels at the
// faintest grey level (a sixteenth of a pixel's light) where a support meets
// the model's outline on a slope: the union rounds the crossing to the
// micrometre grid and the rasteriser to a sixty-fourth of a pixel, which
// moves the outline there by less than a micrometre.
struct SupportedMesh {
    const char* name;
    Mesh (*make)();
};

std::ostream& operator<<(std::ostream& os, const SupportedMesh& m) { return os << m.name; }

class SupportedMeshes : public ::testing::TestWithParam<SupportedMesh> {
protected:
    QTemporaryDir dir;
};

TEST_P(SupportedMeshes, SupportsTakeNoModelPixel)
{
    const QString stl = dir.filePath("part.stl");
    ASSERT_TRUE(testmesh::WriteFile(stl, testmesh::BinaryStl(GetParam().make())));
    // A frame of 76.5 x 53.5 mm, wide enough for the housing.
    const Written plain = Pipeline(stl, dir.filePath("plain.vxs"), 300, false, 1000, 700);
    ASSERT_EQ(plain.exitCode, 0) << plain.output.toStdString();
    const Written supported = Pipeline(stl, dir.filePath("supported.vxs"), 300, true, 1000, 700);
    ASSERT_EQ(supported.exitCode, 0) << supported.output.toStdString();
    ASSERT_EQ(supported.layers.size(), plain.layers.size());
    ASSERT_GT(plain.layers.size(), 10);
    int faint = 0;
    for (int L = 0; L < plain.layers.size(); ++L) {
        // Levels run 16, 32 ... 240: 16 is the faintest.
        const uint64_t lost = layerruns::LitOnlyIn(plain.layers[L], supported.layers[L]);
        const uint64_t brighter = layerruns::LitOnlyIn(plain.layers[L], supported.layers[L], 16);
        EXPECT_EQ(brighter, 0u) << "layer " << L << " loses " << lost << " model pixels, " << brighter
                                << " of them brighter than the faintest";
        faint += int(lost);
    }
    std::printf("%s: %d faint pixels lost in %d layers\n", GetParam().name, faint, int(plain.layers.size()));
}

Mesh FanSlab() { return testmesh::FanSlab(0, 0, 20, 20, 2, 16); }
Mesh Housing() { return testmesh::Housing(60, 40, 55, 8); }
Mesh BumpySphere() { return testmesh::BumpySphere(10, 0.05f, 60, 40, QVector2D(0, 0)); }
Mesh UnweldedTube() { return testmesh::UnweldedTube(48, 8, 5, 10); }
Mesh LedgeAndBlock() { return testmesh::Ledge(QVector2D(1, 0)); }

INSTANTIATE_TEST_SUITE_P(SuiteMeshes, SupportedMeshes,
                         ::testing::Values(SupportedMesh{"fan slab", FanSlab}, SupportedMesh{"housing", Housing},
                                           SupportedMesh{"bumpy sphere", BumpySphere},
                                           SupportedMesh{"unwelded tube", UnweldedTube},
                                           SupportedMesh{"ledge", LedgeAndBlock}));

// The part as found: two boxes 20 x 20 x 30 mm glued side by side keep their
// 20 x 40 mm on every layer of a 1920 x 1080 frame at 76.5 um.
TEST(GluedSolidsAsFound, TwoBoxesKeepEveryPixelOfEveryLayer)
{
    QTemporaryDir dir;
    const QString stl = dir.filePath("twin.stl");
    ASSERT_TRUE(testmesh::WriteFile(stl, testmesh::BinaryStl(TwinBoxes())));
    for (bool supports : {false, true}) {
        const Written w = Pipeline(stl, dir.filePath("twin.vxs"), 300, supports, 1920, 1080);
        ASSERT_EQ(w.exitCode, 0) << w.output.toStdString();
        ASSERT_EQ(w.layers.size(), 300);
        QStringList wrong;
        for (int L = 0; L < w.layers.size(); ++L) {
            const uint64_t lit = layerruns::Lit(w.layers[L]);
            // Supports may add pixels of their own, here on the lowest layers.
            if (lit < 137288 || (!supports && lit != 137288))
                wrong << QStringLiteral("%1: %2").arg(L).arg(lit);
        }
        EXPECT_TRUE(wrong.isEmpty()) << (supports ? "with" : "without") << " supports, layers lighting other than "
                                     << "137288 pixels: " << wrong.mid(0, 5).join(", ").toStdString()
                                     << (wrong.size() > 5 ? " ..." : "") << " (" << wrong.size() << ")";
        EXPECT_FALSE(w.output.contains("warning")) << w.output.toStdString();
    }
}

// Solids glued face to face, some of them written inside out (a body a mesh
// tool mirrored without turning its triangles): every pixel inside the part
// is fully lit, whichever way each solid is wound, on a frame where the glue
// faces fall inside a pixel. Each layer is compared with the part's true
// cross-section, a rectangle in every row here; the rows wound outward are
// the controls.
struct Member {
    QVector3D lo, hi;
    bool insideOut;
};

struct WoundRow {
    const char* name;
    QVector<Member> boxes;
    float turnDegrees; // about z
};

std::ostream& operator<<(std::ostream& os, const WoundRow& r) { return os << r.name; }

QVector<Member> Row(int count, float width, const std::function<bool(int)>& insideOut)
{
    QVector<Member> boxes;
    for (int i = 0; i < count; ++i)
        boxes.append({{i * width, 0, 0}, {(i + 1) * width, 10, 5}, insideOut(i)});
    return boxes;
}

QVector<Member> Grid(bool centreInsideOut)
{
    QVector<Member> boxes;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            boxes.append({{i * 10.f, j * 10.f, 0}, {i * 10.f + 10, j * 10.f + 10, 5}, centreInsideOut && i == 1 && j == 1});
    return boxes;
}

QVector<Member> Stack(bool middleInsideOut)
{
    QVector<Member> boxes;
    for (int k = 0; k < 3; ++k)
        boxes.append({{0, 0, k * 5.f}, {10, 10, k * 5.f + 5}, middleInsideOut && k == 1});
    return boxes;
}

QVector3D Turned(const QVector3D& p, float degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    return QVector3D(float(p.x() * c - p.y() * s), float(p.x() * s + p.y() * c), p.z());
}

Mesh MeshOf(const WoundRow& row)
{
    Mesh mesh;
    for (const Member& m : row.boxes) {
        const Mesh box = testmesh::Box(m.lo, m.hi);
        mesh += m.insideOut ? testmesh::InsideOut(box) : box;
    }
    for (VSLTriangle3D& t : mesh)
        t = testmesh::Tri(Turned(t.vertices[0], row.turnDegrees), Turned(t.vertices[1], row.turnDegrees),
                          Turned(t.vertices[2], row.turnDegrees));
    return mesh;
}

// Pixels of one layer by where they lie against its cross-section.
struct Tally {
    uint64_t inside = 0;       // wholly inside the part
    uint64_t insideDim = 0;    // of them, below full light
    uint64_t outsideLit = 0;   // lit though wholly outside it
    QString firstDim;
};

class WoundApart : public ::testing::TestWithParam<std::tuple<WoundRow, bool>> {
protected:
    QTemporaryDir dir;
};

TEST_P(WoundApart, EveryPixelInsideThePartIsFullyLit)
{
    const WoundRow& row = std::get<0>(GetParam());
    const bool supports = std::get<1>(GetParam());
    const Mesh mesh = MeshOf(row);
    const QString stl = dir.filePath("part.stl");
    ASSERT_TRUE(testmesh::WriteFile(stl, testmesh::BinaryStl(mesh)));
    constexpr int kW = 1920, kH = 1080;
    constexpr double kMmPerPixel = 0.0765, kLayerMm = 0.1;
    const Written w = Pipeline(stl, dir.filePath("part.vxs"), 300, supports, kW, kH);
    ASSERT_EQ(w.exitCode, 0) << w.output.toStdString();
    ASSERT_TRUE(w.output.contains("shells=1")) << w.output.toStdString();

    // Where the part stands: its placed box's corner against the mesh's.
    const QRegularExpressionMatch placed =
        QRegularExpression("instance 1 min=(-?[0-9.]+),(-?[0-9.]+),").match(w.output);
    ASSERT_TRUE(placed.hasMatch()) << w.output.toStdString();
    QVector3D meshMin(1e9f, 1e9f, 1e9f);
    float topMm = 0;
    for (const VSLTriangle3D& t : mesh)
        for (const QVector3D& v : t.vertices) {
            meshMin.setX(std::min(meshMin.x(), v.x()));
            meshMin.setY(std::min(meshMin.y(), v.y()));
            topMm = std::max(topMm, v.z());
        }
    const double shiftX = placed.captured(1).toDouble() - meshMin.x(), shiftY = placed.captured(2).toDouble() - meshMin.y();
    ASSERT_EQ(w.layers.size(), int(std::lround(topMm / kLayerMm)));

    QStringList wrong;
    uint64_t insideInAll = 0;
    for (int L = 0; L < w.layers.size(); ++L) {
        // The cross-section: the box round the members the plane cuts,
        // which they tile.
        const double z = (L + 0.5) * kLayerMm;
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9, area = 0;
        for (const Member& m : row.boxes)
            if (m.lo.z() < z && z < m.hi.z()) {
                x0 = std::min<double>(x0, m.lo.x());
                y0 = std::min<double>(y0, m.lo.y());
                x1 = std::max<double>(x1, m.hi.x());
                y1 = std::max<double>(y1, m.hi.y());
                area += double(m.hi.x() - m.lo.x()) * (m.hi.y() - m.lo.y());
            }
        ASSERT_NEAR(area, (x1 - x0) * (y1 - y0), 1e-6) << "the members tile no rectangle";
        // A point of the frame (pixels) in the part's own plan (mm).
        const double a = -row.turnDegrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        auto toPart = [&](double px, double py) {
            const double x = (px - kW / 2) * kMmPerPixel - shiftX, y = (py - kH / 2) * kMmPerPixel - shiftY;
            return QPointF(x * c - y * s, x * s + y * c);
        };
        const double margin = 0.05 * kMmPerPixel;
        auto inside = [&](const QPointF& p) {
            return p.x() > x0 + margin && p.x() < x1 - margin && p.y() > y0 + margin && p.y() < y1 - margin;
        };
        // Distance from the cross-section, 0 inside it.
        auto distance = [&](const QPointF& p) {
            return std::hypot(std::max({x0 - p.x(), 0.0, p.x() - x1}), std::max({y0 - p.y(), 0.0, p.y() - y1}));
        };
        // The frame's pixels the part can reach, two to spare.
        double bx0 = 1e9, by0 = 1e9, bx1 = -1e9, by1 = -1e9;
        for (const QPointF& corner : {QPointF(x0, y0), QPointF(x1, y0), QPointF(x0, y1), QPointF(x1, y1)}) {
            const double b = -a;
            const double x = corner.x() * std::cos(b) - corner.y() * std::sin(b) + shiftX;
            const double y = corner.x() * std::sin(b) + corner.y() * std::cos(b) + shiftY;
            bx0 = std::min(bx0, x / kMmPerPixel + kW / 2);
            bx1 = std::max(bx1, x / kMmPerPixel + kW / 2);
            by0 = std::min(by0, y / kMmPerPixel + kH / 2);
            by1 = std::max(by1, y / kMmPerPixel + kH / 2);
        }
        const int i0 = std::max(0, int(bx0) - 2), i1 = std::min(kW - 1, int(bx1) + 2);
        const int j0 = std::max(0, int(by0) - 2), j1 = std::min(kH - 1, int(by1) + 2);
        QVector<uint8_t> levels = ExpandRuns(w.layers[L], uint64_t(j1 + 1) * kW);
        levels.resize((j1 + 1) * kW);
        Tally t;
        uint64_t litNear = 0;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const uint8_t level = levels[j * kW + i];
                litNear += level != 0;
                const QPointF centre = toPart(i + 0.5, j + 0.5);
                if (inside(toPart(i, j)) && inside(toPart(i + 1, j)) && inside(toPart(i, j + 1)) &&
                    inside(toPart(i + 1, j + 1))) {
                    ++t.inside;
                    if (level != 0xF0 && t.insideDim++ == 0)
                        t.firstDim = QStringLiteral("(%1, %2) at 0x%3").arg(i).arg(j).arg(level, 2, 16, QChar('0'));
                } else if (!supports && level != 0 && distance(centre) > 0.75 * kMmPerPixel) {
                    ++t.outsideLit;
                }
            }
        // Lit pixels beyond the part's reach.
        if (!supports)
            t.outsideLit += layerruns::Lit(w.layers[L]) - litNear;
        insideInAll += t.inside;
        if ((t.insideDim || t.outsideLit) && wrong.size() < 5)
            wrong << QStringLiteral("layer %1: %2 of %3 pixels inside below full light, the first %4; %5 lit outside")
                         .arg(L)
                         .arg(t.insideDim)
                         .arg(t.inside)
                         .arg(t.firstDim)
                         .arg(t.outsideLit);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("\n").toStdString();
    EXPECT_GT(insideInAll, uint64_t(w.layers.size()) * 10000); // the check looked at the part
}

const auto kEveryOther = [](int i) { return i % 2 == 1; };
const auto kNone = [](int) { return false; };

INSTANTIATE_TEST_SUITE_P(
    Rows, WoundApart,
    ::testing::Combine(
        ::testing::Values(WoundRow{"three in a row, the middle inside out", Row(3, 10, kEveryOther), 0},
                          WoundRow{"three in a row", Row(3, 10, kNone), 0},
                          WoundRow{"three by three, the centre inside out", Grid(true), 0},
                          WoundRow{"three by three", Grid(false), 0},
                          WoundRow{"eight in a row, every other inside out", Row(8, 10, kEveryOther), 0},
                          WoundRow{"eight in a row", Row(8, 10, kNone), 0},
                          WoundRow{"three in a row turned 33 degrees, the middle inside out", Row(3, 10, kEveryOther),
                                   33},
                          WoundRow{"three in a row turned 33 degrees", Row(3, 10, kNone), 33},
                          WoundRow{"two, the first inside out", Row(2, 10, [](int i) { return i == 0; }), 0},
                          WoundRow{"two, the second inside out", Row(2, 10, [](int i) { return i == 1; }), 0},
                          WoundRow{"a stack of three, the middle inside out", Stack(true), 0}),
        ::testing::Bool()));

// Parts whose shell holds more than one solid, each sliced against a
// reference written once: a body written twice, members of a glued shell
// that overlap or nest, a half mirrored without turning its triangles
// beside a separate box (turned about x), a closed mesh with facets written
// again. Every layer is the union of the part's solids: away from the
// reference's outline, each pixel is what the reference makes of it, and
// with supports no pixel of the reference goes dark.
struct UnionRow {
    const char* name;
    Mesh (*part)();
    Mesh (*reference)();
};

std::ostream& operator<<(std::ostream& os, const UnionRow& r) { return os << r.name; }

Mesh B(float x0, float y0, float z0, float x1, float y1, float z1) { return testmesh::Box({x0, y0, z0}, {x1, y1, z1}); }
// Two boxes glued on the face x = 10.03; a third member shares that face's corners.
Mesh GluedPair() { return B(0, 0, 0, 10.03f, 10, 5) + B(10.03f, 0, 0, 20, 10, 5); }
Mesh TubeOnce() { return testmesh::Tube(8, 4, 6, 64); }
Mesh TubeTwice() { return TubeOnce() + TubeOnce(); }
Mesh BoxOverTheSecond() { return GluedPair() + B(10.03f, 0, 0, 25, 10, 5); }
Mesh UnionOver() { return B(0, 0, 0, 25, 10, 5); }
Mesh BoxAroundTheSecond() { return GluedPair() + B(10.03f, 0, 0, 20, 10, 8); }
Mesh UnionAround()
{
    // The profile in (x, z), from its one inner corner, drawn along y.
    return testmesh::SwappedYZ(testmesh::Prism({{10.03f, 5}, {0, 5}, {0, 0}, {20, 0}, {20, 8}, {10.03f, 8}}, 0, 10));
}
Mesh BoxInsideTheFirst() { return GluedPair() + B(0, 0, 0, 5, 10, 5); }
Mesh UnionInside() { return B(0, 0, 0, 20, 10, 5); }
Mesh PrismOverTheEdge() { return GluedPair() + testmesh::Prism({{0, 0}, {4, -4}, {8, 4}}, 0, 5); }
Mesh UnionPrism() { return testmesh::Prism({{6, 0}, {20, 0}, {20, 10}, {0, 10}, {0, 0}, {4, -4}}, 0, 5); }
Mesh Halves(bool mirrored)
{
    const Mesh second = B(10, 0, 0, 20, 10, 5);
    return B(0, 0, 0, 10, 10, 5) + (mirrored ? testmesh::InsideOut(second) : second) + B(30, 0, 0, 36, 10, 5);
}
Mesh MirroredHalves33() { return testmesh::TurnedAboutX(Halves(true), 33); }
Mesh OutwardHalves33() { return testmesh::TurnedAboutX(Halves(false), 33); }
Mesh MirroredHalves45() { return testmesh::TurnedAboutX(Halves(true), 45); }
Mesh OutwardHalves45() { return testmesh::TurnedAboutX(Halves(false), 45); }
Mesh ClosedMesh() { return testmesh::BumpySphere(10, 0.05f, 60, 40, QVector2D(0, 0)); }
Mesh WithFacetsAgain(bool turned)
{
    Mesh mesh = ClosedMesh();
    const int n = mesh.size();
    for (int k = 1; k <= 5; ++k) {
        const VSLTriangle3D& t = mesh[k * n / 6];
        mesh << (turned ? testmesh::InsideOut({t}).front() : t);
    }
    return mesh;
}
Mesh DoubleSidedFacets() { return WithFacetsAgain(true); }
Mesh RepeatedFacets() { return WithFacetsAgain(false); }

class SolidsOfAPart : public ::testing::TestWithParam<UnionRow> {
protected:
    QTemporaryDir dir;
};

TEST_P(SolidsOfAPart, EveryLayerIsTheUnionOfTheSolids)
{
    const UnionRow& row = GetParam();
    const QString part = dir.filePath("part.stl"), reference = dir.filePath("reference.stl");
    ASSERT_TRUE(testmesh::WriteFile(part, testmesh::BinaryStl(row.part())));
    ASSERT_TRUE(testmesh::WriteFile(reference, testmesh::BinaryStl(row.reference())));
    const Written once = Pipeline(reference, dir.filePath("reference.vxs"), 300, false);
    ASSERT_EQ(once.exitCode, 0) << once.output.toStdString();
    const Written plain = Pipeline(part, dir.filePath("plain.vxs"), 300, false);
    ASSERT_EQ(plain.exitCode, 0) << plain.output.toStdString();
    const Written supported = Pipeline(part, dir.filePath("supported.vxs"), 300, true);
    ASSERT_EQ(supported.exitCode, 0) << supported.output.toStdString();
    ASSERT_EQ(plain.layers.size(), once.layers.size());
    ASSERT_EQ(supported.layers.size(), once.layers.size());
    ASSERT_GE(once.layers.size(), 50);
    EXPECT_FALSE(plain.output.contains("warning")) << plain.output.toStdString();

    QStringList wrong;
    uint64_t inside = 0;
    for (int L = 0; L < once.layers.size(); ++L) {
        const layerruns::AwayFromOutline p =
            layerruns::CompareAwayFromOutline(once.layers[L], plain.layers[L], kWidth, kHeight, true, true);
        const layerruns::AwayFromOutline s =
            layerruns::CompareAwayFromOutline(once.layers[L], supported.layers[L], kWidth, kHeight, false, false);
        inside += p.inside;
        if ((p.lost || p.added || s.lost) && wrong.size() < 5)
            wrong << QStringLiteral("layer %1: without supports %2 of %3 pixels inside not fully lit, %4 outside lit "
                                    "(%5); with supports %6 dark (%7)")
                         .arg(L)
                         .arg(p.lost)
                         .arg(p.inside)
                         .arg(p.added)
                         .arg(p.first)
                         .arg(s.lost)
                         .arg(s.first);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join("\n").toStdString();
    EXPECT_GT(inside, uint64_t(once.layers.size()) * 1000); // the check looked at the part
    // The supported layers light every pixel the plain ones light, but for
    // the faintest level where a support crosses a sloping outline.
    for (int L = 0; L < plain.layers.size(); ++L)
        EXPECT_EQ(layerruns::LitOnlyIn(plain.layers[L], supported.layers[L], 16), 0u) << "layer " << L;
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SolidsOfAPart,
    ::testing::Values(UnionRow{"a tube written twice", TubeTwice, TubeOnce},
                      UnionRow{"a box over the second of two glued", BoxOverTheSecond, UnionOver},
                      UnionRow{"a box around the second of two glued", BoxAroundTheSecond, UnionAround},
                      UnionRow{"a box inside the first of two glued", BoxInsideTheFirst, UnionInside},
                      UnionRow{"a prism over the edge of two glued", PrismOverTheEdge, UnionPrism},
                      UnionRow{"a mirrored half beside a box, turned 33 degrees", MirroredHalves33, OutwardHalves33},
                      UnionRow{"a mirrored half beside a box, turned 45 degrees", MirroredHalves45, OutwardHalves45},
                      UnionRow{"five double-sided facets on a closed mesh", DoubleSidedFacets, ClosedMesh},
                      UnionRow{"five facets of a closed mesh written twice", RepeatedFacets, ClosedMesh}));

// A part whose faces enclose nothing (a sloping square written on both
// sides) is no print, with supports or without: only its supports would cure.
TEST(SolidsOfAPart, APartThatEnclosesNothingIsNothingToPrint)
{
    QTemporaryDir dir;
    const QVector3D a(0, 0, 0), b(20, 0, 0), c(20, 20, 4), d(0, 20, 4);
    const Mesh square = {testmesh::Tri(a, b, c), testmesh::Tri(a, c, d)};
    const QString stl = dir.filePath("surface.stl");
    ASSERT_TRUE(testmesh::WriteFile(stl, testmesh::BinaryStl(square + testmesh::InsideOut(square))));
    for (bool supports : {false, true}) {
        const Written w = Pipeline(stl, dir.filePath("surface.vxs"), 300, supports);
        EXPECT_EQ(w.exitCode, 1) << (supports ? "with" : "without") << " supports";
        EXPECT_TRUE(w.output.contains("Nothing to print. The model surface.stl encloses no region in any layer"))
            << w.output.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("surface.vxs")));
    }
}

} // namespace
