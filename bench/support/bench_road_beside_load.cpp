// The support and slice road of a tall machined part (a 120 x 70 x 120 mm
// housing of ten shells, about 13,000 triangles, 1,200 layers of 0.1 mm at
// 1920 x 1080 pixels of 76.5 um, supports 1, 0.4, 0.8, 5), quiet and beside
// one busy program per core the process may run on, as a user's compiler or
// browser would stand beside it. The workers run at the priority the
// program ships. Goal: beside the load the road takes at most about twice
// its quiet time (a fair share of each core), not the ten times it took with
// its workers ten nice steps down.
//   bench_road_beside_load                   Google Benchmark: BM_SupportAndSlice/0 quiet, /1 beside the load
//   bench_road_beside_load --write-stl PATH  the part as a binary STL (for the pipeline tool)
//   bench_road_beside_load --spin PID        one of the busy programs it starts (PID: the benchmark's)
// Pin it to cores to measure beside a machine's own load: taskset -c 6,7.
#include "VSL3DScene.h"
#include "VSLModel3D.h"
#include "VSLModelPainter.h"
#include "bench/eventwait.h"
#include "test_meshes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr float kPixelUm = 76.5f, kThicknessMm = 0.1f;
constexpr const char* kSpin = "--spin";

QVector<VSLTriangle3D> Part() { return testmesh::Housing(120.f, 70.f, 120.f, 24); }

// One busy program on each core this process may run on, each a program of
// its own (this one started again with --spin) held to its core and
// spinning until it is killed; they are ended by their ids and reaped, and
// end with this process however it ends (a benchmark stopped by SIGTERM or
// Ctrl-C runs no destructor). A child that only forked would share this
// process's pages copy-on-write: every page the road then writes would
// fault and flush the TLB of every core, and the road would be timed
// against a cost no user's machine has.
class BusyLoops {
public:
    explicit BusyLoops(bool on)
    {
        if (!on)
            return;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
            return;
        const pid_t parent = getpid();
        char parentText[24];
        std::snprintf(parentText, sizeof parentText, "%d", int(parent));
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed))
                continue;
            const pid_t pid = fork();
            if (pid == 0) {
                // Killed when the thread that started it ends (kept through
                // the exec); a parent already gone is seen at once.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent)
                    _exit(0);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof(one), &one);
                execl("/proc/self/exe", "bench_road_beside_load", kSpin, parentText, static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    int count() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// A scene with the part loaded and its topology pass done.
struct Road {
    QTemporaryDir dir;
    std::unique_ptr<VSL3DScene> scene = std::make_unique<VSL3DScene>();
    VSLModelPainter* instance = nullptr;
    int layers = -1;

    bool Load(const QString& stl)
    {
        scene->m_fnOutOfRangeWarning = [] {};
        const float plateX = kWidth * kPixelUm / 1000.f, plateY = kHeight * kPixelUm / 1000.f;
        scene->SetBound(QVector3D(plateX / 2, plateY / 2, 200), QVector3D(-plateX / 2, -plateY / 2, 0), kPixelUm,
                        kPixelUm);
        if (!scene->AddModel(stl))
            return false;
        instance = scene->instances().last();
        return WaitFor([this] { return instance->m_pModel->isReady(); });
    }

    // The timed part: the support run, then the slice.
    bool SupportAndSlice()
    {
        instance->m_dSupportDensity = 1.0;
        instance->m_dTipDiameter = 0.4;
        instance->m_dShaftDiameter = 0.8;
        instance->m_dLiftDistance = 5.0;
        if (scene->StartSupportJob(instance) != SceneOp::Done ||
            !WaitFor([this] { return scene->runningSupportJobs() == 0; }))
            return false;
        QObject::connect(scene.get(), &VSL3DScene::sig_SliceSceneDone, [this](int n) { layers = n; });
        if (scene->StartSliceScene(kWidth, kHeight, 1000.f / kPixelUm, 1000.f / kPixelUm, kThicknessMm, 0) !=
            SceneOp::Done)
            return false;
        return WaitFor([this] { return layers >= 0; });
    }
};

QString g_stl;

// Arg 0: quiet; 1: beside one busy program per core.
void BM_SupportAndSlice(benchmark::State& state)
{
    int layers = 0, records = 0, loops = 0;
    for (auto _ : state) {
        Road road;
        if (!road.Load(g_stl)) {
            state.SkipWithError("loading failed");
            break;
        }
        BusyLoops busy(state.range(0) != 0);
        loops = busy.count();
        QElapsedTimer t;
        t.start();
        if (!road.SupportAndSlice()) {
            state.SkipWithError("the support run or the slice failed");
            break;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        layers = road.layers;
        records = road.instance->m_supportMap.size();
    }
    state.counters["layers"] = layers;
    state.counters["supports"] = records;
    state.counters["busy_loops"] = loops;
}
BENCHMARK(BM_SupportAndSlice)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(
    benchmark::kSecond);

// A busy program: spins until the benchmark `parent` is gone. The counter
// is volatile, so every turn has a side effect (an empty endless loop is
// undefined behaviour), and now and then it looks whether its parent still is.
int Spin(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (volatile unsigned long long turns = 0; getppid() == parent;)
        for (int i = 0; i < (1 << 24); ++i)
            turns = turns + 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kSpin) == 0)
        return Spin(pid_t(std::atoll(argv[2])));
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-stl") == 0) {
        const QVector<VSLTriangle3D> part = Part();
        std::printf("triangles=%d\n", part.size());
        return testmesh::WriteFile(argv[2], testmesh::BinaryStl(part)) ? 0 : 1;
    }
    QTemporaryDir dir;
    g_stl = dir.filePath("part.stl");
    if (!testmesh::WriteFile(g_stl, testmesh::BinaryStl(Part()))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(g_stl));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
