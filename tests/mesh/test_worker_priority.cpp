/*
 * Checks that worker threads run at a lower scheduling priority than the thread that starts them.
 * ParallelFor slices record the nice value of whichever thread runs them, and
 * LowerThisThreadPriority is called on fresh threads. Together they show that the lowered level is
 * fixed relative to the main thread, that child threads inherit it, that repeated calls do not
 * stack, and that a thread already lower is left where it is.
 */
#include "mesh/parallel.h"
#include "mesh/workerpriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

using namespace vcg;

namespace {

// With PRIO_PROCESS and the process ID, getpriority reports the main thread's nice value, the
// reference every expected worker level is measured from.
int MainThreadNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid())); }

// Nice values stop at 19, so the sum is capped; e.g. a main thread at 17 with a step of 5 gives
// min(19, 22) = 19.
int ExpectedWorkerNice() { return std::min(19, MainThreadNice() + kWorkerNiceSteps); }

// Runs fn on a fresh thread and returns what it returned.
template <class Fn> int OnThread(Fn fn)
{
    int result = 0;
    // result is captured by reference, so the join below must happen before it is read or
    // returned.
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

} // namespace

class WorkerPriority : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At 19 no lower level exists, so a working lowering could not be told apart from one that
        // does nothing.
        if (MainThreadNice() >= 19)
            GTEST_SKIP() << "the tests run at the lowest priority already";
    }
};

TEST_F(WorkerPriority, ParallelForWorkersRunBelowTheCallerWhichKeepsItsOwn)
{
    const int before = ThisThreadNice();
    std::mutex mutex;
    std::set<int> workerNices;
    std::set<std::thread::id> threads;
    ParallelFor(64, 1, [&](uint32_t, uint32_t) {
        std::lock_guard<std::mutex> lock(mutex);
        workerNices.insert(ThisThreadNice());
        threads.insert(std::this_thread::get_id());
    });
    // Only distinct thread IDs prove that workers took part; with one thread every slice ran on
    // the caller at the caller's level.
    if (threads.size() < 2)
        GTEST_SKIP() << "one hardware thread: the loop ran on the caller";
    // A one-element set means every slice saw the same level, whichever worker ran it.
    EXPECT_EQ(workerNices, std::set<int>{ExpectedWorkerNice()});
    EXPECT_EQ(ThisThreadNice(), before);
}

TEST_F(WorkerPriority, LoweringIsAbsoluteAndInheritedNotStacked)
{
    const int expected = ExpectedWorkerNice();
    EXPECT_EQ(OnThread([] {
                  LowerThisThreadPriority();
                  // The second call must leave the level where the first put it, not lower it
                  // another step.
                  LowerThisThreadPriority();
                  return ThisThreadNice();
              }),
              expected);
    // A worker started by a worker (a slice run inside the slice thread)
    // inherits the level and lowering it again keeps it there.
    EXPECT_EQ(OnThread([] {
                  LowerThisThreadPriority();
                  return OnThread([] {
                      const int inherited = ThisThreadNice();
                      LowerThisThreadPriority();
                      // -100 lies outside the nice range, so any change caused by the second
                      // lowering fails the comparison with expected.
                      return inherited == ThisThreadNice() ? inherited : -100;
                  });
              }),
              expected);
}

TEST_F(WorkerPriority, AThreadAlreadyLowerIsNotRaised)
{
    // The thread below goes to 19; if workers are already expected at 19, raising and not raising
    // would look the same.
    if (ExpectedWorkerNice() >= 19)
        GTEST_SKIP() << "no level below the workers' one";
    EXPECT_EQ(OnThread([] {
                  // SYS_gettid gives this thread's own ID, so setpriority changes only this thread
                  // and not the whole process.
                  const id_t self = static_cast<id_t>(::syscall(SYS_gettid));
                  ::setpriority(PRIO_PROCESS, self, 19);
                  EXPECT_TRUE(LowerThisThreadPriority());
                  return ThisThreadNice();
              }),
              19);
}
