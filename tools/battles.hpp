#pragma once
// Crowded worlds on the real content, for the world benchmark, the scan
// equality tests and the scan comparison tool:
// * the benchmark battle: units of players 0 and 1, half of them fighting in a
//   checkerboard above the obstacle, half marching from the bottom corners,
//   optionally with the twelve start buildings;
// * a carrier crowd: blocks of Carriers of all three players that keep
//   hatching Mites.
// Header only, so that the benchmark, the tests and the tools share it
// without another library.

#include "zarvo/control/game.hpp"
#include "zarvo/data/definitions.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/game/building.hpp"
#include "zarvo/game/unit.hpp"
#include "zarvo/num.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zarvo::tools::battles {

// Far above every ageing step and every hit of the content.
inline constexpr int undyingArmor = 1'000'000;

// The content's unit kind `name`; when the content lacks it, a record with the
// given values stands in. `undying`: armour that swallows the ageing step and
// every hit, and no spawning, so the unit neither dies nor multiplies.
inline data::UnitType unitKind(const data::Definitions& content, const std::string& name,
                               bool undying, const char* graphicName, int size, double maxSpeed,
                               double fightingDistance, int directDamage, int areaDamage,
                               int areaDamageRadius) {
    data::UnitType kind;
    if (const auto found = content.units.find(name); found != content.units.end()) {
        kind = *found->second;
    } else {
        kind.graphicName = graphicName;
        kind.graphicType = 1;
        kind.size = size;
        kind.maxLive = 2000;
        kind.maxSpeed = Num::fromDouble(maxSpeed);
        kind.fightingDistance = Num::fromDouble(fightingDistance);
        kind.directDamage = directDamage;
        kind.areaDamage = areaDamage;
        kind.areaDamageRadius = areaDamageRadius;
        kind.movementIterations = 100;
        kind.fightIterations = 100;
    }
    if (undying) {
        kind.armor = undyingArmor;
        kind.spawnType = nullptr;
        kind.spawnCount = 0;
    }
    return kind;
}

// The kinds on the map: fighters mix short-range melee, armour and area
// damage; marchers are short-ranged so that they stay out of reach of the
// battle while they march.
struct Kinds {
    std::vector<data::UnitType> fighters;
    std::vector<data::UnitType> marchers;
};

inline Kinds battleKinds(const data::Definitions& content, bool undying) {
    const auto trooper =
        unitKind(content, "Trooper", undying, "unit_trooper", 7, 3.5, 16.0, 45, 0, 0);
    const auto sentinel =
        unitKind(content, "Sentinel", undying, "unit_sentinel", 9, 1.8, 18.0, 40, 0, 0);
    const auto lobber =
        unitKind(content, "Lobber", undying, "unit_lobber", 8, 2.2, 72.0, 10, 35, 24);
    const auto drone = unitKind(content, "Drone", undying, "unit_drone", 6, 3.0, 14.0, 35, 0, 0);
    return Kinds{{trooper, sentinel, lobber, drone}, {drone, trooper, sentinel}};
}

inline std::vector<std::unique_ptr<game::Player>> makePlayers() {
    std::vector<std::unique_ptr<game::Player>> players;
    players.push_back(std::make_unique<game::Player>(game::Color{220, 40, 40}));
    players.push_back(std::make_unique<game::Player>(game::Color{40, 200, 40}));
    players.push_back(std::make_unique<game::Player>(game::Color{60, 90, 230}));
    return players;
}

inline void addUnit(game::World& world, const data::UnitType& kind, int x, int y,
                    game::Player* owner) {
    world.addObject(world.make<game::Unit>(kind, Num(x), Num(y), owner));
}

// `count` units on the map for players 0 and 1 (player 2 owns none):
// - half of them in a checkerboard of the two owners, 11 units apart, above the
//   obstacle: every fighter has a hostile neighbour within its fighting
//   distance, so it stands and fights;
// - the other half in two blocks, player 0's in the bottom-left corner and
//   player 1's in the bottom-right corner, marching along their flow fields.
//   The blocks lie far enough from the battle and from each other that no
//   marcher comes within fighting distance for the first marchWindow ticks.
inline constexpr int marchWindow = 20;

inline void populate(game::World& world, const Kinds& k, int count) {
    game::Player* p0 = world.players[0];
    game::Player* p1 = world.players[1];

    const int fighters = count / 2;
    constexpr int fightSpacing = 11;
    const int fightCols = std::clamp(static_cast<int>(std::sqrt(2.0 * fighters)) + 1, 1, 44);
    const int fightRows = (fighters + fightCols - 1) / fightCols;
    const int fightLeft = 400 - fightCols * fightSpacing / 2;
    const int fightTop = std::max(12, 140 - fightRows * fightSpacing / 2);
    for (int i = 0; i < fighters; ++i) {
        const int col = i % fightCols;
        const int row = i / fightCols;
        const auto& kind = k.fighters[static_cast<std::size_t>(i / 2) % k.fighters.size()];
        addUnit(world, kind, fightLeft + col * fightSpacing, fightTop + row * fightSpacing,
                (row + col) % 2 == 0 ? p0 : p1);
    }

    const int marchers = count - fighters;
    constexpr int marchSpacing = 10;
    for (int side = 0; side < 2; ++side) {
        const int own = side == 0 ? marchers / 2 : marchers - marchers / 2;
        const int cols = std::max(1, static_cast<int>(std::sqrt(1.25 * own)) + 1);
        const int rows = (own + cols - 1) / cols;
        const int left = side == 0 ? 12 : 788 - (cols - 1) * marchSpacing;
        const int top = 588 - (rows - 1) * marchSpacing;
        for (int i = 0; i < own; ++i) {
            const auto& kind = k.marchers[static_cast<std::size_t>(i) % k.marchers.size()];
            addUnit(world, kind, left + (i % cols) * marchSpacing, top + (i / cols) * marchSpacing,
                    side == 0 ? p0 : p1);
        }
    }
}

// The match's opening layout of command centres: two for player 0, two for
// player 1, one for player 2 and seven neutral ones.
inline std::vector<game::GameObject*>
startBuildings(const data::Definitions& content,
               const std::vector<std::unique_ptr<game::Player>>& players) {
    std::vector<game::Player*> owners;
    for (const auto& player : players) {
        owners.push_back(player.get());
    }
    return control::makeStartBuildings(content, owners);
}

// A world of 3 players and `count` units of the battle, with the start
// buildings when asked, scanning as `scans` says. `undying`: the units neither
// die nor spawn, so the population keeps its size.
inline std::unique_ptr<game::World> makeBattle(const data::Definitions& content, int count,
                                               bool withBuildings, game::Scans scans,
                                               bool undying = true) {
    auto players = makePlayers();
    std::vector<game::GameObject*> buildings;
    if (withBuildings) {
        buildings = startBuildings(content, players);
    }
    auto world = std::make_unique<game::World>(std::move(players), std::move(buildings));
    world->scans = scans;
    populate(*world, battleKinds(content, undying), count);
    return world;
}

// `carriers` Carriers in three square blocks, one per player (the top left,
// the top right and the bottom middle of the map), 12 units apart. They hatch
// their Mites as often as every `spawnIterations` ticks and live as long as
// `lifeTicks` ticks on the march, so the crowd grows quickly.
inline std::unique_ptr<game::World> makeCarrierCrowd(const data::Definitions& content, int carriers,
                                                     game::Scans scans, int spawnIterations = 5,
                                                     int lifeTicks = 400) {
    const auto found = content.units.find("Carrier");
    if (found == content.units.end() || found->second->spawnType == nullptr) {
        throw std::runtime_error("the content has no unit kind Carrier that hatches units");
    }
    data::UnitType carrier = *found->second;
    carrier.spawnIterations = spawnIterations;
    carrier.movementIterations = lifeTicks;
    carrier.fightIterations = lifeTicks;
    auto world = std::make_unique<game::World>(makePlayers());
    world->scans = scans;
    struct Block {
        int left;
        int top;
    };
    constexpr Block blocks[] = {{40, 40}, {560, 40}, {300, 420}};
    for (int i = 0; i < carriers; ++i) {
        const int player = i % 3;
        const int n = i / 3;
        const int perRow = 16;
        addUnit(*world, carrier, blocks[player].left + (n % perRow) * 12,
                blocks[player].top + (n / perRow) * 12,
                world->players[static_cast<std::size_t>(player)]);
    }
    return world;
}

// Runs two worlds tick by tick, the one scanning through the index and the one
// scanning the whole list, and compares their fingerprints after every tick.
// Returns the first tick (1-based) whose fingerprints differ, or 0. `make`
// builds one world for the given scans; `afterTick` (optional) sees the
// indexed world after each tick.
struct Comparison {
    int firstDifference = 0; // 0: none
    int ticks = 0;
    std::size_t largestObjectCount = 0;
};

inline Comparison compareScans(const data::Definitions& content, int ticks,
                               const std::function<std::unique_ptr<game::World>(game::Scans)>& make,
                               const std::function<void(const game::World&, int)>& afterTick = {}) {
    auto indexed = make(game::Scans::indexed);
    auto wholeList = make(game::Scans::wholeList);
    Comparison result;
    for (int t = 1; t <= ticks; ++t) {
        indexed->updateWorld(content);
        wholeList->updateWorld(content);
        result.ticks = t;
        result.largestObjectCount = std::max(result.largestObjectCount, indexed->objects.size());
        if (game::fingerprint(*indexed) != game::fingerprint(*wholeList)) {
            result.firstDifference = t;
            return result;
        }
        if (afterTick) {
            afterTick(*indexed, t);
        }
    }
    return result;
}

} // namespace zarvo::tools::battles
