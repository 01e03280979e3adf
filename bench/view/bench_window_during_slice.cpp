// The window while the view slices on every core, on the software renderer:
// a 1600 x 900 view of a supported 120 x 70 x 120 mm housing (about 13,000
// triangles and its supports, 1,200 layers at 1920 x 1080 pixels of 76.5 um).
// At the slice's start the busy notice is painted at once (its repaint
// timed); through the slice a frame of the view is asked for every 200 ms
// (each timed from the request to its swap), and a 50 ms tick of the event
// loop counts how late it runs: a click on the close button waits as long.
// Goal: the notice at once, every frame and every tick within about a
// second. Run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.
#include "VSL3DScene.h"
#include "VSLGLView.h"
#include "VSLModel3D.h"
#include "VSLModelPainter.h"
#include "bench/eventwait.h"
#include "test_meshes.h"
#include "view_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kXRes = 1920, kYRes = 1080;
constexpr float kPixelUm = 76.5f, kThicknessMm = 0.1f;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<VSLGLView> view;
    bool ok = false;
};

std::unique_ptr<Fixture> g_fixture; // destroyed in main, while the application lives

Fixture& TheFixture()
{
    static bool init = [] {
        g_fixture = std::make_unique<Fixture>();
        Fixture& f = *g_fixture;
        const QString path = f.dir.filePath("housing.stl");
        if (!testmesh::WriteFile(path, testmesh::BinaryStl(testmesh::Housing(120.f, 70.f, 120.f, 24))))
            return false;
        f.view = std::make_unique<VSLGLView>();
        f.view->SetMessageSink([](QString const&, QString const&) {});
        f.view->scene()->m_fnOutOfRangeWarning = [] {};
        f.view->resize(1600, 900);
        f.view->show();
        if (!WaitFor([&f] { return f.view->isValid(); }))
            return false;
        f.view->SetBound(kXRes, kYRes, kPixelUm, kPixelUm, 200);
        f.view->SetNavBtn("Support");
        if (!f.view->OpenSTLFile(path))
            return false;
        VSLModel3D* model = f.view->scene()->models().first();
        if (!WaitFor([model] { return model->isReady(); }))
            return false;
        if (f.view->GenSupport({1.0, 0.4, 0.8, 5.0}) != SceneOp::Done ||
            !WaitFor([&f] { return f.view->scene()->runningSupportJobs() == 0; }))
            return false;
        f.ok = !f.view->scene()->instances().first()->m_supportMap.isEmpty();
        return f.ok;
    }();
    if (!init)
        std::fprintf(stderr, "bench_window_during_slice: no GL context, model or supports\n");
    return *g_fixture;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void BM_WindowDuringSlice(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.ok) {
        state.SkipWithError("no fixture");
        return;
    }
    std::vector<double> frames, lateTicks;
    double noticeMs = 0, sliceSeconds = 0;
    for (auto _ : state) {
        frames.clear();
        lateTicks.clear();
        int layers = -1;
        QMetaObject::Connection done =
            QObject::connect(f.view.get(), &VSLGLView::sig_SliceSceneDone, [&layers](int n) { layers = n; });
        QLabel notice(QStringLiteral("Slice"), f.view.get());
        notice.setGeometry(700, 400, 200, 100);
        QElapsedTimer slice;
        slice.start();
        if (f.view->SliceScene(kThicknessMm, kXRes, kYRes, 1000.f / kPixelUm, 1000.f / kPixelUm, 0) !=
            SceneOp::Done) {
            state.SkipWithError("the slice was refused");
            return;
        }
        // As the main window shows its busy notice.
        QElapsedTimer t;
        t.start();
        notice.show();
        notice.raise();
        notice.repaint();
        noticeMs = t.nsecsElapsed() / 1e6;

        QElapsedTimer tickClock, frameClock;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            lateTicks.push_back(std::max(0.0, tickClock.nsecsElapsed() / 1e6 - 50));
            tickClock.restart();
        });
        bool frameAsked = false;
        QTimer ask;
        ask.setSingleShot(true);
        QObject::connect(&ask, &QTimer::timeout, [&] {
            frameAsked = true;
            frameClock.restart();
            f.view->update();
        });
        QMetaObject::Connection swapped = QObject::connect(f.view.get(), &QOpenGLWidget::frameSwapped, [&] {
            if (!frameAsked)
                return;
            frameAsked = false;
            frames.push_back(frameClock.nsecsElapsed() / 1e6);
            if (layers < 0)
                ask.start(200);
        });
        tickClock.start();
        tick.start(50);
        ask.start(0);
        const bool ended = WaitFor([&layers] { return layers >= 0; });
        sliceSeconds = slice.nsecsElapsed() / 1e9;
        tick.stop();
        ask.stop();
        QObject::disconnect(swapped);
        QObject::disconnect(done);
        if (!ended) {
            state.SkipWithError("the slice did not end");
            return;
        }
        state.SetIterationTime(sliceSeconds);
    }
    state.counters["notice_ms"] = noticeMs;
    state.counters["frames"] = double(frames.size());
    state.counters["frame_ms_median"] = Median(frames);
    state.counters["frame_ms_max"] = Max(frames);
    state.counters["tick_late_ms_median"] = Median(lateTicks);
    state.counters["tick_late_ms_max"] = Max(lateTicks);
}
BENCHMARK(BM_WindowDuringSlice)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return RunViewBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
