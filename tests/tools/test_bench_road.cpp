// The road benchmark beside busy programs, stopped as a user stops a long
// benchmark (SIGTERM, or Ctrl-C, while its loaded run goes on), leaves none
// of its busy programs running. This process takes in the orphans of what it
// starts, so it sees them, reaps them, and ends any that stay by their ids.
#include "hang_ceiling.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

extern char** environ;

namespace {

// The parent a process's status names; 0 when it is gone.
pid_t ParentOf(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // pid (comm) state ppid ...: the name may hold blanks, the last ')' ends it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

// Live processes (zombies reaped first) started with "--spin".
std::vector<pid_t> BusyPrograms(pid_t parent)
{
    std::vector<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || ParentOf(pid) != parent)
            continue;
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains("--spin"))
            found.push_back(pid);
    }
    return found;
}

void ReapEnded()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

class StoppedRoadBenchmark : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override
    {
        for (pid_t pid : m_left)
            kill(pid, SIGKILL);
        for (pid_t pid : m_left)
            waitpid(pid, nullptr, 0);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    std::vector<pid_t> m_left; // ours to end
};

TEST_P(StoppedRoadBenchmark, LeavesNoBusyProgramRunning)
{
    const int signal = GetParam();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // Whatever this process ignores, the benchmark takes the signal as a
    // program started from a terminal does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string exe = BENCH_ROAD_EXE, filter = "--benchmark_filter=BM_SupportAndSlice/1";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t bench = 0;
    ASSERT_EQ(posix_spawn(&bench, exe.c_str(), &quiet, &attributes, argv, environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    posix_spawnattr_destroy(&attributes);

    // Its loaded run: the busy programs are up.
    std::vector<pid_t> busy;
    QElapsedTimer waited;
    waited.start();
    while ((busy = BusyPrograms(bench)).empty() && waited.elapsed() < kHangMs && waitpid(bench, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (busy.empty()) {
        kill(bench, SIGKILL);
        waitpid(bench, nullptr, 0);
        FAIL() << "the benchmark started no busy program";
    }
    ASSERT_EQ(kill(bench, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(bench, &status, 0), bench);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;

    // Orphans now, they come to this process (those started after the
    // first was seen too): each must end.
    waited.restart();
    for (;;) {
        ReapEnded();
        m_left = BusyPrograms(getpid());
        if (m_left.empty() || waited.elapsed() > kHangMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(m_left.empty()) << m_left.size() << " busy programs left running, " << busy.size()
                                << " seen during the run";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRoadBenchmark, ::testing::Values(SIGTERM, SIGINT));

} // namespace
