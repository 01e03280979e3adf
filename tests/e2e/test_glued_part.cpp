// Parts written as solids glued face to face, sliced and saved in the window
// as a person does: two boxes supported at lift 0, whose file lights every
// pixel the part lights without supports and holds the layers the pipeline
// tool writes for the same part, printer and supports; and a row of three
// with its middle box inside out, whose file is that of the row wound outward.
#include "../printfile/layer_runs.h"
#include "../printfile/outline_diff.h"
#include "e2e_fixture.h"

#include <QDoubleSpinBox>
#include <QProcess>

namespace {

QVector<layerruns::Layer> LayersOf(const QString& path)
{
    std::string error;
    const QVector<layerruns::Layer> layers = layerruns::Read(path, error);
    EXPECT_EQ(error, "") << path.toStdString();
    return layers;
}

class GluedPart : public MainWindowTest
{
protected:
    // Slices through the bar (no box comes up: nothing stands in mid-air),
    // then saves the job as `name`.vxs; its layers.
    void SliceAndSave(Vexmor& w, int layers, const QString& name, QVector<layerruns::Layer>& written)
    {
        ASSERT_NO_FATAL_FAILURE(clickQml(w.m_pNavBar, "sliceButton"));
        WAIT_TRUE(w.m_pSliceWidget->isVisible(), kHangMs);
        {
            ModalAnswers modal;
            ASSERT_EQ(slice(w), layers);
            QTest::qWait(50);
            EXPECT_EQ(modal.texts, QStringList()) << modal.informative.join('|').toStdString();
        }
        EXPECT_GT(shot(w, qPrintable(name + "_sliced"), w.m_pSliceWidget), 100);
        out = work.filePath(name + ".vxs");
        ASSERT_NO_FATAL_FAILURE(saveJob(w));
        written = LayersOf(out);
        ASSERT_EQ(written.size(), layers);
    }
    // Writes `mesh` as `name`.stl, loads it on an empty plate, then slices
    // and saves it as SliceAndSave does.
    void LoadSliceAndSave(const QVector<VSLTriangle3D>& mesh, const QString& name, int layers,
                          QVector<layerruns::Layer>& written)
    {
        const QString stl = work.filePath(name + ".stl");
        ASSERT_TRUE(testmesh::WriteFile(stl, testmesh::BinaryStl(mesh)));
        Vexmor w;
        ASSERT_NO_FATAL_FAILURE(open(w, 10.f));
        shot(w, qPrintable(name + "_start"));
        openAnswer = stl;
        ASSERT_NO_FATAL_FAILURE(load(w));
        WAIT_TRUE(w.ui.GLWidget->scene()->ModelsBeingChecked() == 0, kHangMs);
        ASSERT_NO_FATAL_FAILURE(SliceAndSave(w, layers, name, written));
    }
};

#ifdef PIPELINE_EXE
QString RunPipeline(const QStringList& more, const QString& stl)
{
    // The window's printer: Pellar10, 854 x 480 pixels of 115.5 um, 0.05 mm layers.
    QProcess p;
    p.start(PIPELINE_EXE, QStringList{"--width", "854", "--height", "480", "--pixel-um", "115.5", "--thickness", "0.05",
                                      "--machine-code", "10"} +
                              more + QStringList{stl});
    if (!p.waitForFinished(kHangMs))
        return "pipeline hangs";
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError());
}

// The layers `pipeline` writes for `mesh` (as `name`.stl) on the window's printer.
QVector<layerruns::Layer> PipelineLayers(const QTemporaryDir& work, const QVector<VSLTriangle3D>& mesh, const QString& name)
{
    const QString stl = work.filePath(name + ".stl"), written = work.filePath(name + ".vxs");
    EXPECT_TRUE(testmesh::WriteFile(stl, testmesh::BinaryStl(mesh)));
    EXPECT_EQ(RunPipeline({"--out", written}, stl).toStdString(), "");
    return LayersOf(written);
}
#endif

TEST_F(GluedPart, SupportedInTheWindowItKeepsEveryPixelAndMatchesThePipeline)
{
    const QString twin = work.filePath("twin.stl");
    ASSERT_TRUE(testmesh::WriteFile(
        twin, testmesh::BinaryStl(testmesh::GluedBoxes({qMakePair(QVector3D(0, 0, 0), QVector3D(20, 20, 30)),
                                                        qMakePair(QVector3D(20, 0, 0), QVector3D(40, 20, 30))}))));
    Vexmor w;
    ASSERT_NO_FATAL_FAILURE(open(w, 10.f));
    shot(w, "glued_part_start");
    openAnswer = twin;
    ASSERT_NO_FATAL_FAILURE(load(w));
    WAIT_TRUE(w.ui.GLWidget->scene()->ModelsBeingChecked() == 0, kHangMs);

    // Supports at the panel's values, with no lift: the part stands where it stood.
    ASSERT_NO_FATAL_FAILURE(clickQml(w.m_pNavBar, "supportButton"));
    WAIT_TRUE(w.m_pSupportWidget->isVisible(), kHangMs);
    auto* lift = w.m_pSupportWidget->findChild<QDoubleSpinBox*>("doubleSpinBoxZlift");
    ASSERT_NE(lift, nullptr);
    lift->setValue(0);
    {
        QSignalSpy done(w.ui.GLWidget, &VSLGLView::sig_GenSupportDone);
        w.m_pSupportWidget->findChild<QPushButton*>("GenSptButton")->click();
        WAIT_TRUE(done.count() == 1 && !w.isWorking(), kHangMs);
    }
    ASSERT_NE(onlyInstance(w), nullptr);
    EXPECT_NEAR(onlyInstance(w)->m_minBound.z(), 0.f, 1e-4f);

    QVector<layerruns::Layer> window;
    ASSERT_NO_FATAL_FAILURE(SliceAndSave(w, 600, "glued_part", window));
    EXPECT_GT(shot(w, "glued_part_saved", w.m_pSaveWidget), 100);

#ifdef PIPELINE_EXE
    const QString plain = work.filePath("plain.vxs"), supported = work.filePath("supported.vxs");
    ASSERT_EQ(RunPipeline({"--out", plain}, twin).toStdString(), "");
    ASSERT_EQ(RunPipeline({"--supports", "1,0.6,1.1,0", "--out", supported}, twin).toStdString(), "");
    const QVector<layerruns::Layer> without = LayersOf(plain), tool = LayersOf(supported);
    ASSERT_EQ(without.size(), 600);
    ASSERT_EQ(tool.size(), 600);
    EXPECT_EQ(layerruns::LayersLosingPixels(without, window).toStdString(), "") << "pixels of the part the window's file leaves dark";
    EXPECT_EQ(layerruns::LayersLosingPixels(window, tool).toStdString(), "") << "pixels only the window lights";
    EXPECT_EQ(layerruns::LayersLosingPixels(tool, window).toStdString(), "") << "pixels only the pipeline lights";
#endif
}

// Three boxes glued in a row, the middle one written inside out, sliced and
// saved in the window: the file lights what the same row wound outward
// lights, with no dim seam along the glue faces (they fall inside pixels
// of the window's printer).
TEST_F(GluedPart, RowWithAnInsideOutMemberSlicesAsTheRowWoundOutward)
{
    QVector<VSLTriangle3D> row, outward;
    for (int i = 0; i < 3; ++i) {
        const QVector<VSLTriangle3D> box = testmesh::Box(QVector3D(i * 10.f, 0, 0), QVector3D(i * 10.f + 10, 10, 5));
        row += i == 1 ? testmesh::InsideOut(box) : box;
        outward += box;
    }
    QVector<layerruns::Layer> window;
    ASSERT_NO_FATAL_FAILURE(LoadSliceAndSave(row, "glued_row", 100, window));

#ifdef PIPELINE_EXE
    const QVector<layerruns::Layer> wound = PipelineLayers(work, outward, "outward");
    ASSERT_EQ(wound.size(), 100);
    for (int L = 0; L < 100; ++L)
        ASSERT_TRUE(window[L] == wound[L]) << "layer " << L << ": the window lights " << layerruns::Lit(window[L])
                                           << " pixels, the row wound outward " << layerruns::Lit(wound[L]);
#endif
}

// A tube written twice into one file, sliced and saved in the window: its
// file lights what the pipeline lights for the tube written once, but for
// levels along the outline.
TEST_F(GluedPart, BodyWrittenTwiceSlicesAsTheBodyWrittenOnce)
{
    const QVector<VSLTriangle3D> tube = testmesh::Tube(8, 4, 6, 64);
    QVector<layerruns::Layer> window;
    ASSERT_NO_FATAL_FAILURE(LoadSliceAndSave(tube + tube, "tube_twice", 120, window));

#ifdef PIPELINE_EXE
    const QVector<layerruns::Layer> reference = PipelineLayers(work, tube, "tube_once");
    ASSERT_EQ(reference.size(), 120);
    uint64_t inside = 0;
    for (int L = 0; L < 120; ++L) {
        // The window's printer turns its image: 480 pixels a row.
        const layerruns::AwayFromOutline d = layerruns::CompareAwayFromOutline(reference[L], window[L], 480, 854, true, true);
        inside += d.inside;
        ASSERT_EQ(d.lost + d.added, 0u) << "layer " << L << ": " << d.lost << " pixels inside not fully lit, "
                                        << d.added << " outside lit, the first " << d.first.toStdString();
    }
    EXPECT_GT(inside, 120u * 500);
#endif
}

} // namespace
