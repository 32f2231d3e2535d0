/*
 * Tests check that HeapQueue returns payloads by highest priority, with a fixed order among equal
 * priorities that the cases pin down exactly. Capacity grows silently up to 8 entries, then
 * triples on each growth (24, 72, 216) and prints "Resizing to N" each time. takeNodes and
 * installNodes move a node array from one queue to another, which keeps its capacity without
 * growing again. Fetching from an empty queue must abort with a message containing "empty".
 */
#include "zarvo/queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "zarvo/num.hpp"

using zarvo::HeapQueue;
using zarvo::Num;

namespace {

using IntQueue = HeapQueue<int, int>;

// Fetches until empty and returns the payloads in removal order.
std::vector<int> drain(IntQueue& q) {
    std::vector<int> out;
    while (!q.empty()) {
        out.push_back(q.fetch());
    }
    return out;
}

} // namespace

// Equal priorities do not come out first-in first-out: four equal entries yield 1, 2, 4, 3. These
// cases therefore fix the exact order of heap moves, and any change to sifting shows up here.
TEST(HeapQueue, RemovalOrderFollowsTieRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> inserts; // (priority, payload)
        std::vector<int> expected;
    } cases[] = {
        {"four equal", {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {1, 2, 4, 3}},
        {"seven equal",
         {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}},
         {1, 2, 4, 7, 6, 5, 3}},
        // payloads a, b, c, d as 1, 2, 3, 4
        {"mixed", {{1, 1}, {3, 2}, {2, 3}, {3, 4}}, {2, 4, 3, 1}},
        {"ascending", {{1, 1}, {2, 2}, {3, 3}}, {3, 2, 1}},
        {"negative priorities", {{-5, 1}, {-1, 2}, {-3, 3}}, {2, 3, 1}},
    };
    for (const auto& c : cases) {
        IntQueue q;
        for (auto [prio, payload] : c.inserts) {
            q.insert(prio, payload);
        }
        EXPECT_EQ(q.size(), static_cast<int>(c.inserts.size())) << c.what;
        EXPECT_EQ(drain(q), c.expected) << c.what;
    }
}

// Random inserts and fetches are checked against a plain vector. The priority doubles as the
// payload, so each fetched value must equal the model's maximum. The fixed seed makes every run
// repeat.
TEST(HeapQueue, InterleavedInsertAndFetchKeepHeapOrder) {
    std::mt19937 rng(7);
    IntQueue q;
    std::vector<int> model; // priorities currently in the queue
    for (int step = 0; step < 5000; ++step) {
        // About two steps in three insert. A fetch happens only when the model is non-empty, so
        // the queue is never fetched empty.
        if (model.empty() || rng() % 3 != 0) {
            const int prio = static_cast<int>(rng() % 50);
            q.insert(prio, prio);
            model.push_back(prio);
        } else {
            const int got = q.fetch();
            auto top = std::max_element(model.begin(), model.end());
            ASSERT_EQ(got, *top) << "step " << step;
            model.erase(top);
        }
        ASSERT_EQ(q.size(), static_cast<int>(model.size()));
    }
}

// The first 8 inserts fit. The 9th grows the capacity to 24 and the 25th grows it to 72, and each
// growth prints one line.
TEST(HeapQueue, GrowthPrintsEachStepPastTheFirstEight) {
    IntQueue q;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 30; ++i) {
        q.insert(i, i);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Resizing to 24\nResizing to 72\n");
    EXPECT_EQ(q.capacity(), 72);
}

TEST(HeapQueue, EightEntriesGrowSilently) {
    IntQueue q;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; ++i) {
        q.insert(i, i);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(q.capacity(), 8);
}

// Draining keeps the 72-slot array. Handing that array to a second queue lets it take 72 inserts
// silently. The 73rd insert then triples the capacity to 216.
TEST(HeapQueue, InstalledArrayIsReusedWithoutGrowth) {
    IntQueue first;
    for (int i = 0; i < 30; ++i) {
        first.insert(i, i);
    }
    drain(first);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(first.capacity(), 72) << "draining keeps the capacity";

    IntQueue second;
    second.installNodes(first.takeNodes());
    EXPECT_EQ(second.size(), 0);
    EXPECT_EQ(second.capacity(), 72);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 72; ++i) {
        second.insert(i % 5, i);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    second.insert(0, 72);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Resizing to 216\n");
    // The array taken back has exactly the capacity as its size.
    EXPECT_EQ(second.takeNodes().size(), 216u);
}

// With 100 entries, growth happens mid-fill. A payload of (i, -i) that stays paired shows that
// entries moved intact, and the priorities must come out non-increasing.
TEST(HeapQueue, GrowthKeepsEntries) {
    // Growth happens while entries are in the queue; all must survive the move.
    HeapQueue<Num, std::pair<int, int>> q;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 100; ++i) {
        q.insert(Num(i % 10), {i, -i});
    }
    testing::internal::GetCapturedStdout();
    std::vector<int> seen;
    // Above every priority 0 to 9, so the first check always passes.
    int lastPrio = 1000;
    while (!q.empty()) {
        auto [a, b] = q.fetch();
        EXPECT_EQ(b, -a);
        EXPECT_LE(a % 10, lastPrio);
        lastPrio = a % 10;
        seen.push_back(a);
    }
    std::sort(seen.begin(), seen.end());
    std::vector<int> all(100);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen, all);
}

// Fetching from an empty queue is a fatal error, not an empty result.
TEST(HeapQueueDeathTest, FetchFromEmptyQueueFails) {
    IntQueue q;
    EXPECT_DEATH(q.fetch(), "empty");
}
