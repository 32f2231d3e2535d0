/*
 * Tests check that PeerLines caps console lines per source and in total within each second of a
 * caller-supplied clock, counts the lines it holds back, and reports that count once the second is
 * over. The clock is a lambda that reads a local `now`, so each step sets `now` before it calls
 * print or tick. Lines are passed as callbacks, and the tests check that a held-back line's
 * callback never runs. After unlimit, every line prints and no count is reported.
 */
#include "zarvo/peerlines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using zarvo::PeerLines;

namespace {

// A line offered at a clock value, about a source.
struct Offer {
    // Clock value that `now` is set to just before this line is offered.
    std::uint64_t at;
    std::string source;
};

// Offers each line "<i> about <source>" in turn, then ticks at tickAt;
// returns what was printed.
std::string run(PeerLines& lines, std::uint64_t& now, const std::vector<Offer>& offers,
                std::uint64_t tickAt) {
    ::testing::internal::CaptureStdout();
    int i = 0;
    for (const Offer& offer : offers) {
        // The limiter reads the clock through the lambda given to limit, so the time must be set
        // before each print.
        now = offer.at;
        // The text starts with the offer's index, so a gap in the printed numbers shows which
        // offers were held back.
        lines.print(offer.source, [&] { return std::to_string(i) + " about " + offer.source; });
        ++i;
    }
    // Held-back counts come out here only if tickAt is past the end of the second; the 999 case
    // expects nothing at 999.
    now = tickAt;
    lines.tick();
    return ::testing::internal::GetCapturedStdout();
}

std::vector<Offer> repeated(int count, std::uint64_t at, const std::string& source) {
    return std::vector<Offer>(static_cast<std::size_t>(count), Offer{at, source});
}

} // namespace

TEST(PeerLines, BoundsLinesPerSourceAndInAllAndCountsTheRest) {
    std::vector<Offer> tenSources;
    // Twelve sources offer one line each at 100. The expectation shows ten lines printing and
    // connections 20 and 21 held back, so the total cap is ten. Each held-back source has a count
    // of one, and the summary names connection 20.
    for (int i = 0; i < 12; ++i) {
        tenSources.push_back({100, "connection " + std::to_string(10 + i)});
    }
    std::vector<Offer> twoSeconds = repeated(4, 0, "connection 2");
    for (const Offer& offer : repeated(4, 1500, "connection 2")) {
        twoSeconds.push_back(offer);
    }
    const struct {
        const char* what;
        std::vector<Offer> offers;
        std::uint64_t tickAt;
        std::string printed;
    } cases[] = {
        {"under the limits every line prints as it is, and nothing more",
         {{0, "connection 2"}, {10, "connection 3"}, {990, "connection 2"}},
         5000,
         "0 about connection 2\n1 about connection 3\n2 about connection 2\n"},
        {"a source past its limit is counted, and said once its second is over",
         repeated(5, 0, "connection 2"), 1000,
         "0 about connection 2\n1 about connection 2\n2 about connection 2\n"
         "Held back 2 console lines about connection 2\n"},
        {"the count waits until the second is over", repeated(4, 0, "connection 2"), 999,
         "0 about connection 2\n1 about connection 2\n2 about connection 2\n"},
        {"many sources meet the limit in all, the source held back most is named", tenSources, 1100,
         "0 about connection 10\n1 about connection 11\n2 about connection 12\n"
         "3 about connection 13\n4 about connection 14\n5 about connection 15\n"
         "6 about connection 16\n7 about connection 17\n8 about connection 18\n"
         "9 about connection 19\n"
         "Held back 2 console lines about 2 peers, most about connection 20 (1)\n"},
        {"a new second prints again, after the count of the last", twoSeconds, 1600,
         "0 about connection 2\n1 about connection 2\n2 about connection 2\n"
         "Held back 1 console line about connection 2\n"
         "4 about connection 2\n5 about connection 2\n6 about connection 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t now = 0;
        PeerLines lines;
        // The expectations above imply that gameLimits allows three lines per source and ten in
        // all.
        lines.limit(PeerLines::gameLimits, [&] { return now; });
        EXPECT_EQ(run(lines, now, c.offers, c.tickAt), c.printed);
    }
}

TEST(PeerLines, ALineHeldBackIsNeverMade) {
    std::uint64_t now = 0;
    PeerLines lines;
    // One line per source: only the first of the five offers may print.
    lines.limit({1, 10}, [&] { return now; });
    int made = 0;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i) {
        lines.print("connection 2", [&] {
            ++made;
            return std::string("line");
        });
    }
    ::testing::internal::GetCapturedStdout();
    // One call shows that the four held-back lines never built their text.
    EXPECT_EQ(made, 1);
}

TEST(PeerLines, WithoutLimitsEveryLinePrints) {
    std::uint64_t now = 0;
    PeerLines lines;
    lines.limit(PeerLines::gameLimits, [&] { return now; });
    // unlimit after limit must turn limiting off again.
    lines.unlimit();
    EXPECT_FALSE(lines.limited());
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        expected += std::to_string(i) + " about connection 2\n";
    }
    // Forty lines from one source at one instant all print, and the tick at 2000 adds no summary.
    EXPECT_EQ(run(lines, now, repeated(40, 0, "connection 2"), 2000), expected);
}
