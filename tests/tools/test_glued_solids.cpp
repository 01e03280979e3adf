// Parts written as solids glued face to face (every edge of a shared face
// has four faces) slice into the same model pixels with supports as without:
// supports may add pixels, never take one away. Each row goes through
// `pipeline` twice and is read back with the tests' own decoder.
#include "layer_runs.h"
#include "test_meshes.h"
#include "tool_run.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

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

} // namespace
