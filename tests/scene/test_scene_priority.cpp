#include "event_wait.h"
#include "mesh/workerpriority.h"
#include "scene_fixture.h"

#include <QMutex>

#include <set>

#include <sys/resource.h>
#include <unistd.h>

namespace {

int MainThreadNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid())); }

// The nice values the threads of a job ran at, as each saw its own.
struct SeenNices {
    QMutex lock;
    std::set<int> values;
    void Add()
    {
        const int nice = vcg::ThisThreadNice();
        QMutexLocker l(&lock);
        values.insert(nice);
    }
};

class ScenePriority : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // Two steps of room below the main thread for the workers.
        if (MainThreadNice() > 17)
            GTEST_SKIP() << "the tests run too near the lowest priority";
    }
};

// The support run and the slice's workers run below the thread that started
// them, so the window's thread wins a core when it wakes; but only a step or
// two: beside one busy program per core, a worker two steps down still gets
// 0.39 of a core against half level (ten steps: 0.1, the slice ten times as
// long), and nothing but the program sets that level.
TEST_F(ScenePriority, SupportAndSliceWorkersRunJustBelowTheWindowThread)
{
    ASSERT_TRUE(m_scene.AddModel(CenteredBox("peg", 4, 4, 6)));
    ASSERT_TRUE(WaitUntilReady());
    VSLModelPainter* p = Last();
    const int windowNice = MainThreadNice();
    SeenNices support, slice;
    p->m_fnSupportStep = [&support](int) { support.Add(); };
    p->m_fnSliceLayer = [&slice](int) { slice.Add(); };
    p->m_dSupportDensity = 1;
    p->m_dTipDiameter = 0.4;
    p->m_dShaftDiameter = 0.8;
    p->m_dLiftDistance = 2;
    ASSERT_EQ(m_scene.StartSupportJob(p), SceneOp::Done);
    ASSERT_TRUE(WaitUntil([&] { return m_scene.runningSupportJobs() == 0; }));
    ASSERT_FALSE(p->m_supportMap.isEmpty());
    QSignalSpy done(&m_scene, &VSL3DScene::sig_SliceSceneDone);
    ASSERT_EQ(m_scene.StartSliceScene(400, 400, 20, 20, 0.1f, 0), SceneOp::Done);
    ASSERT_TRUE(done.wait(kHangMs));
    ASSERT_GT(done.at(0).at(0).toInt(), 50);
    p->m_fnSupportStep = nullptr;
    p->m_fnSliceLayer = nullptr;

    for (const SeenNices* seen : {&support, &slice}) {
        SCOPED_TRACE(seen == &support ? "support run" : "slice");
        ASSERT_EQ(seen->values.size(), 1u) << "every worker of the job at one level";
        const int below = *seen->values.begin() - windowNice;
        EXPECT_GE(below, 1) << "below the window's thread";
        EXPECT_LE(below, 2) << "a fair share beside other programs";
    }
    EXPECT_EQ(MainThreadNice(), windowNice);
    EXPECT_EQ(vcg::ThisThreadNice(), windowNice);
}

} // namespace
