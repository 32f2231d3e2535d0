// The scripted three-player match on the shipped content must be reproducible
// bit for bit: run twice in one process it gives the same fingerprint after
// every tick, and the fingerprint at its last tick is pinned, so any change to
// lockstep behaviour shows here. (Two processes, two optimisation levels and
// two compilers are compared by the determinism_* CTest cases of tools/.)

#include "scriptedmatch.hpp"

#include "zarvo/game/building.hpp"
#include "zarvo/game/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using zarvo::game::Building;
using zarvo::game::Unit;
using zarvo::tools::ScriptedMatch;

namespace {

constexpr int matchTicks = 600;

// The fingerprint after the last tick of the scripted match. Update it only
// for a deliberate change of the game's rules or content.
constexpr std::uint64_t goldenLastFingerprint = 0x7ef4555b2ff099c8ULL;

} // namespace

TEST(Determinism, SameFingerprintsTwiceInOneProcess) {
    auto first = zarvo::tools::runStandardMatch(matchTicks);
    auto second = zarvo::tools::runStandardMatch(matchTicks);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(matchTicks));
    for (int i = 0; i < matchTicks; ++i) {
        ASSERT_EQ(first[i], second[i]) << "first difference after tick " << i + 1;
    }
    // The fingerprint really follows the state: it changes as the match goes on.
    EXPECT_GT(std::set<std::uint64_t>(first.begin(), first.end()).size(),
              static_cast<std::size_t>(matchTicks / 2));
}

TEST(Determinism, GoldenFingerprintAtLastTick) {
    auto prints = zarvo::tools::runStandardMatch(matchTicks);
    EXPECT_EQ(prints.back(), goldenLastFingerprint)
        << "fingerprint after tick " << matchTicks << " is 0x" << std::hex << prints.back();
}

// The script must exercise the rules that can break the lockstep: builds
// through the game control, fighting, captures and units that spawn units.
TEST(Determinism, ScriptedMatchBuildsFightsCapturesAndSelfSpawns) {
    ScriptedMatch match;
    auto& world = match.world();
    std::vector<Building*> start;
    for (auto* o : world.objects) {
        start.push_back(dynamic_cast<Building*>(o));
        ASSERT_NE(start.back(), nullptr);
    }
    std::vector<zarvo::game::Player*> startOwners;
    for (auto* b : start) {
        startOwners.push_back(b->owner);
    }

    std::set<int> buildersSeen;
    bool captured = false;
    bool damaged = false;
    bool selfSpawned = false;
    for (int t = 0; t < matchTicks; ++t) {
        match.step();
        for (std::size_t i = 0; i < start.size(); ++i) {
            captured = captured || start[i]->owner != startOwners[i];
            damaged = damaged || start[i]->stunned > 0;
        }
        for (auto* o : world.objects) {
            auto* b = dynamic_cast<Building*>(o);
            if (b != nullptr && b->owner != nullptr &&
                std::find(start.begin(), start.end(), b) == start.end()) {
                for (int p = 0; p < 3; ++p) {
                    if (b->owner == world.players[p]) {
                        buildersSeen.insert(p);
                    }
                }
            }
            auto* u = dynamic_cast<Unit*>(o);
            // A unit whose kind is released only by other units.
            if (u != nullptr) {
                for (auto& [name, type] : match.definitions().units) {
                    if (type->spawnType != nullptr && type->spawnCount > 0 &&
                        type->spawnType->graphicName == u->type.graphicName &&
                        type->spawnType != type.get()) {
                        selfSpawned = true;
                    }
                }
            }
        }
    }
    EXPECT_EQ(buildersSeen.size(), 3u); // every player built something
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(captured);
    EXPECT_TRUE(selfSpawned);
}
