#include "zarvo/worker.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for_each.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zarvo;
using namespace std::chrono_literals;

namespace {

constexpr int gridW = 50;
constexpr int gridH = 37;

// The world's job: every grid computed in parallel against the cost field.
void workTheFields(FlowData& data) {
    tbb::parallel_for_each(data.grids.begin(), data.grids.end(),
                           [&](FlowGrid& grid) { calculateFlow(grid, data.costfield); });
}

FlowData freshFlowData(int players) {
    FlowData data;
    data.grids.resize(players);
    for (auto& grid : data.grids) {
        initFlowfield(grid, gridW, gridH);
    }
    initCostfield(data.costfield, gridW, gridH);
    return data;
}

// Resets the fields and writes the obstacle, a building box and per-tick
// sources, as the world does before every computation.
void prepare(FlowData& data, int tick) {
    for (auto& grid : data.grids) {
        resetFlowfield(grid);
    }
    resetCostfield(data.costfield);
    putObstacle(data.costfield, SDL_Rect{160, 272, 416, 32}, Num(100));
    const SDL_Rect box{(tick * 64) % 768, 64, 32, 32};
    putObstacle(data.costfield, box, Num(2));
    for (int p = 0; p < static_cast<int>(data.grids.size()); ++p) {
        putSource(data.grids[p], box);
        putSource(data.grids[p], Num((tick * 37 + p * 300) % 800), Num((tick * 91 + p * 50) % 592));
    }
}

// Polls cond until it holds or the time is up; returns whether it held.
template <typename Cond> bool eventually(Cond cond, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Data that counts its live copies, to see when a worker has let go of it.
struct Tracked {
    std::shared_ptr<std::atomic<int>> alive;
    explicit Tracked(std::shared_ptr<std::atomic<int>> counter) : alive(std::move(counter)) {
        ++*alive;
    }
    Tracked(const Tracked& o) : alive(o.alive) { ++*alive; }
    Tracked(Tracked&& o) noexcept : alive(o.alive) { ++*alive; }
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { --*alive; }
};

} // namespace

TEST(Worker, GridsAfterWaitEqualAComputationOnThisThread) {
    FlowWorker worker(freshFlowData(3), workTheFields);
    worker.startThread();
    EXPECT_NE(worker.workerThread(), std::this_thread::get_id());
    EXPECT_FALSE(worker.working());

    FlowData expected = freshFlowData(3);
    for (int tick = 0; tick < 15; ++tick) {
        prepare(worker.data(), tick);
        worker.startWork();
        EXPECT_TRUE(worker.working());
        worker.wait();
        EXPECT_FALSE(worker.working());

        prepare(expected, tick);
        for (auto& grid : expected.grids) {
            calculateFlow(grid, expected.costfield);
        }
        ASSERT_TRUE(worker.data().grids == expected.grids) << "tick " << tick;
        // Every cell was reached: the job really ran on the prepared grids.
        EXPECT_TRUE(worker.data().grids[2][49][36].finalised);
    }
}

TEST(Worker, TwoWorkersOfOneThreadEachGetTheirOwnAnswer) {
    // The slow worker's job holds until the gate opens. With the gate closed
    // the fast worker answers first, so the slow worker's wait meets the fast
    // one's answer before its own and must keep it for the fast worker.
    std::atomic<bool> gateOpen = false;
    std::atomic<bool> fastDone = false;
    Worker<int> slow(0, [&gateOpen](int& runs) {
        while (!gateOpen) {
            std::this_thread::sleep_for(1ms);
        }
        ++runs;
    });
    Worker<int> fast(0, [&fastDone](int& runs) {
        ++runs;
        fastDone = true;
    });
    slow.startThread();
    fast.startThread();

    struct Round {
        bool gateClosed;
        bool slowFirst;
    } rounds[] = {{true, true}, {false, false}, {true, true}, {false, true}};
    int round = 0;
    for (auto r : rounds) {
        ++round;
        gateOpen = !r.gateClosed;
        fastDone = false;
        slow.startWork();
        fast.startWork();
        if (r.gateClosed) {
            ASSERT_TRUE(eventually([&] { return fastDone.load(); }));
            std::this_thread::sleep_for(50ms); // let the fast answer arrive
            gateOpen = true;
        }
        if (r.slowFirst) {
            slow.wait();
            EXPECT_EQ(slow.data(), round) << "the slow wait returned before its job ended";
            fast.wait();
            EXPECT_EQ(fast.data(), round);
        } else {
            fast.wait();
            EXPECT_EQ(fast.data(), round);
            slow.wait();
            EXPECT_EQ(slow.data(), round);
        }
    }
}

TEST(Worker, JobErrorIsRaisedByWaitAndWorkerStaysUsable) {
    Worker<int> worker(0, [](int& n) {
        ++n;
        if (n == 1) {
            throw std::runtime_error("job failed");
        }
    });
    worker.startThread();
    worker.startWork();
    try {
        worker.wait();
        ADD_FAILURE() << "wait did not raise the job's error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job failed");
    }
    EXPECT_FALSE(worker.working());
    worker.startWork();
    EXPECT_NO_THROW(worker.wait());
    EXPECT_EQ(worker.data(), 2);
}

TEST(Worker, DestroyedWorkerFinishesItsJobAndLetsGoOfItsData) {
    struct Case {
        const char* what;
        bool working;
    } cases[] = {{"idle", false}, {"working", true}};
    for (auto c : cases) {
        auto alive = std::make_shared<std::atomic<int>>(0);
        auto runs = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        {
            Worker<Tracked> worker(Tracked(alive), [runs, finished](Tracked&) {
                std::this_thread::sleep_for(100ms);
                ++*runs;
                *finished = true;
            });
            worker.startThread();
            worker.startWork();
            worker.wait();
            if (c.working) {
                worker.startWork();
            }
            EXPECT_GT(alive->load(), 0);
        }
        // The destructor waited for a running job and stopped the thread: no
        // copy of the data is left anywhere, so nothing can work on it.
        EXPECT_EQ(runs->load(), c.working ? 2 : 1) << c.what;
        EXPECT_TRUE(finished->load()) << c.what;
        EXPECT_EQ(alive->load(), 0) << c.what;
    }
}

TEST(Mailbox, ReceiveFailsOnceTheOwnerHasEnded) {
    auto child = std::make_shared<Mailbox>();
    std::thread owner([&] {
        thisThreadMailbox()->adopt(child);
        child->send(true);
    });
    owner.join();
    // Messages sent before the owner ended are still delivered, in order.
    auto first = child->receive();
    ASSERT_TRUE(std::holds_alternative<bool>(first));
    EXPECT_TRUE(std::get<bool>(first));
    // The second receive must fail instead of blocking; should it block, a
    // message frees the reader so that the test ends.
    auto second = std::async(std::launch::async, [&] {
        try {
            child->receive();
            return false;
        } catch (const OwnerTerminated&) {
            return true;
        }
    });
    if (second.wait_for(10s) != std::future_status::ready) {
        child->send(false);
        ADD_FAILURE() << "receive blocked after the owner ended";
    }
    EXPECT_TRUE(second.get());
}

TEST(Mailbox, ReceiveBlocksUntilAMessageArrives) {
    auto box = std::make_shared<Mailbox>();
    std::atomic<bool> received = false;
    std::thread reader([&] {
        auto m = box->receive();
        EXPECT_FALSE(std::get<bool>(m));
        received = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(received.load());
    box->send(false);
    reader.join();
    EXPECT_TRUE(received.load());
}

TEST(Worker, WorkerThreadEndsWhenItsOwnerThreadEnds) {
    std::atomic<pid_t> workerTid = 0;
    std::thread owner([&] {
        // Started and then abandoned by its owner: the world is never dropped.
        static Worker<int>* abandoned = nullptr; // kept reachable, never destroyed
        abandoned = new Worker<int>(0, [&workerTid](int&) { workerTid = gettid(); });
        auto* worker = abandoned;
        worker->startThread();
        worker->startWork();
        worker->wait();
    });
    owner.join();
    ASSERT_NE(workerTid.load(), 0);
    const std::string task = "/proc/self/task/" + std::to_string(workerTid.load());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(task); }))
        << "the worker thread outlived its owner";
}

namespace {

constexpr const char* exitCaseVariable = "ZORQUIL_WORKER_EXIT_CASE";

// Runs this test binary again with only the given test and exitCaseVariable
// set to caseIndex, its output discarded. Returns the child's exit status, or
// -1 when it did not end within the time limit (it is then killed).
int exitStatusOfChild(const char* testName, int caseIndex) {
    const std::string filter = std::string("--gtest_filter=") + testName;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()), nullptr};

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.push_back(std::string(exitCaseVariable) + "=" + std::to_string(caseIndex));
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return -1;
    }
    int status = 0;
    const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20s);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void startIdleWorker(Worker<int>& worker) {
    worker.startThread();
    worker.startWork();
    worker.wait();
}

} // namespace

// Each case starts a worker in a process of its own that then returns from
// main with the worker still there.
TEST(Worker, ProcessWithAWorkerExits) {
    struct Case {
        const char* what;
        void (*body)();
    } cases[] = {
        {"idle, never destroyed",
         [] {
             static auto* worker = new Worker<int>(0, [](int& n) { ++n; });
             startIdleWorker(*worker);
         }},
        {"idle, destroyed at exit",
         [] {
             static Worker<int> worker(0, [](int& n) { ++n; });
             startIdleWorker(worker);
         }},
        {"flow worker still computing, never destroyed",
         [] {
             static auto* worker = new FlowWorker(freshFlowData(3), workTheFields);
             worker->startThread();
             prepare(worker->data(), 0);
             worker->startWork();
             worker->wait();
             prepare(worker->data(), 1);
             worker->startWork();
         }},
    };
    if (const char* which = std::getenv(exitCaseVariable)) {
        // In the child: set the case up and let the process end.
        cases[std::atoi(which)].body();
        return;
    }
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(exitStatusOfChild("Worker.ProcessWithAWorkerExits", i), 0) << cases[i].what;
    }
}

TEST(WorkerDeathTest, MisuseFailsConsistencyChecks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Worker<int> w(0, [](int&) { std::this_thread::sleep_for(1s); });
            w.startThread();
            w.startWork();
            w.startWork();
        },
        "startWork while working");
    EXPECT_DEATH(
        {
            Worker<int> w(0, [](int&) {});
            w.startThread();
            w.wait();
        },
        "wait while not working");
    EXPECT_DEATH(
        {
            Worker<int> w(0, [](int&) { std::this_thread::sleep_for(1s); });
            w.startThread();
            w.startWork();
            w.data();
        },
        "data\\(\\) while working");
}
