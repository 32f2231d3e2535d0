// Benchmarks of the world: one lockstep tick, one flow-field computation of all
// players' grids, and one drawn frame.
//
// The populations are built from the content file's unit kinds (a kind the
// file lacks is replaced by a record of similar values built here). Every unit
// gets a copy of its kind whose armour swallows the ageing step and every hit
// and which spawns nothing, so no unit dies or is born and the population stays
// the same size for the whole run; all other values are the content's.
//
// Run from the run folder, where "data/..." resolves.

#include "zarvo/camera.hpp"
#include "zarvo/data/definitions.hpp"
#include "zarvo/data/loader.hpp"
#include "zarvo/flowfield.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/game/building.hpp"
#include "zarvo/game/unit.hpp"
#include "zarvo/num.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using zarvo::Camera;
using zarvo::FlowData;
using zarvo::Num;
using zarvo::data::BuildingType;
using zarvo::data::Definitions;
using zarvo::data::UnitType;
using zarvo::game::Building;
using zarvo::game::Color;
using zarvo::game::GameObject;
using zarvo::game::Player;
using zarvo::game::Scans;
using zarvo::game::Unit;
using zarvo::game::World;

const Definitions& content() {
    static const Definitions definitions = zarvo::data::loadDefinitions("data/definitions.sdl");
    return definitions;
}

// Far above every ageing step and every hit of the content.
constexpr int undyingArmor = 1'000'000;

// A copy of the content's unit kind `name` that neither dies nor spawns; when
// the content lacks the kind, a record with the given values stands in.
UnitType undyingKind(const std::string& name, const char* graphicName, int size, double maxSpeed,
                     double fightingDistance, int directDamage, int areaDamage,
                     int areaDamageRadius) {
    UnitType kind;
    if (const auto found = content().units.find(name); found != content().units.end()) {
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
    kind.armor = undyingArmor;
    kind.spawnType = nullptr;
    kind.spawnCount = 0;
    return kind;
}

// The kinds on the map: fighters mix short-range melee, armour and area
// damage; marchers are short-ranged so that they stay out of reach of the
// battle while they march.
struct Kinds {
    std::vector<UnitType> fighters;
    std::vector<UnitType> marchers;
};

const Kinds& kinds() {
    static const Kinds k = [] {
        const UnitType trooper = undyingKind("Trooper", "unit_trooper", 7, 3.5, 16.0, 45, 0, 0);
        const UnitType sentinel = undyingKind("Sentinel", "unit_sentinel", 9, 1.8, 18.0, 40, 0, 0);
        const UnitType lobber = undyingKind("Lobber", "unit_lobber", 8, 2.2, 72.0, 10, 35, 24);
        const UnitType drone = undyingKind("Drone", "unit_drone", 6, 3.0, 14.0, 35, 0, 0);
        return Kinds{{trooper, sentinel, lobber, drone}, {drone, trooper, sentinel}};
    }();
    return k;
}

std::vector<std::unique_ptr<Player>> makePlayers() {
    std::vector<std::unique_ptr<Player>> players;
    players.push_back(std::make_unique<Player>(Color{220, 40, 40}));
    players.push_back(std::make_unique<Player>(Color{40, 200, 40}));
    players.push_back(std::make_unique<Player>(Color{60, 90, 230}));
    return players;
}

void addUnit(World& world, const UnitType& kind, int x, int y, Player* owner) {
    world.addObject(world.make<Unit>(kind, Num(x), Num(y), owner));
}

// `count` units on the map for players 0 and 1 (player 2 owns none):
// - half of them in a checkerboard of the two owners, 11 units apart, above the
//   obstacle: every fighter has a hostile neighbour within its fighting
//   distance, so it stands and fights;
// - the other half in two blocks, player 0's in the bottom-left corner and
//   player 1's in the bottom-right corner, marching along their flow fields.
//   The blocks lie far enough from the battle and from each other that no
//   marcher comes within fighting distance for the first marchWindow ticks.
constexpr int marchWindow = 20;

void populate(World& world, int count) {
    const Kinds& k = kinds();
    Player* p0 = world.players[0];
    Player* p1 = world.players[1];

    const int fighters = count / 2;
    constexpr int fightSpacing = 11;
    const int fightCols = std::clamp(static_cast<int>(std::sqrt(2.0 * fighters)) + 1, 1, 44);
    const int fightRows = (fighters + fightCols - 1) / fightCols;
    const int fightLeft = 400 - fightCols * fightSpacing / 2;
    const int fightTop = std::max(12, 140 - fightRows * fightSpacing / 2);
    for (int i = 0; i < fighters; ++i) {
        const int col = i % fightCols;
        const int row = i / fightCols;
        const UnitType& kind = k.fighters[static_cast<std::size_t>(i / 2) % k.fighters.size()];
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
            const UnitType& kind = k.marchers[static_cast<std::size_t>(i) % k.marchers.size()];
            addUnit(world, kind, left + (i % cols) * marchSpacing, top + (i / cols) * marchSpacing,
                    side == 0 ? p0 : p1);
        }
    }
}

// The match's opening layout of command centres: two for player 0, two for
// player 1, one for player 2 and seven neutral ones.
std::vector<GameObject*> startBuildings(const std::vector<std::unique_ptr<Player>>& players) {
    const auto found = content().buildings.find("Base1");
    if (found == content().buildings.end()) {
        throw std::runtime_error("the content has no building kind Base1");
    }
    const BuildingType& base = *found->second;
    struct Start {
        int cx;
        int cy;
        int owner; // -1: neutral
    };
    static constexpr Start layout[] = {{6, 6, 0},   {12, 6, 0},   {40, 32, 1}, {34, 32, 1},
                                       {6, 32, -1}, {40, 6, 2},   {6, 29, -1}, {40, 9, -1},
                                       {6, 18, -1}, {40, 18, -1}, {23, 4, -1}, {23, 34, -1}};
    std::vector<GameObject*> buildings;
    for (const Start& s : layout) {
        Player* owner = s.owner < 0 ? nullptr : players[static_cast<std::size_t>(s.owner)].get();
        buildings.push_back(new Building(base, s.cx, s.cy, owner));
    }
    return buildings;
}

// A world of 3 players and `count` units, whose flow worker has already
// computed the fields of this population and is computing the next ones, as
// between two ticks of a match.
std::unique_ptr<World> makeBattle(int count, bool withBuildings, Scans scans = Scans::indexed) {
    auto players = makePlayers();
    std::vector<GameObject*> buildings;
    if (withBuildings) {
        buildings = startBuildings(players);
    }
    auto world = std::make_unique<World>(std::move(players), std::move(buildings));
    world->scans = scans;
    populate(*world, count);
    // The first tick steers with the fields computed at construction, which
    // know no units; after the second the fields follow the population.
    world->updateWorld(content());
    world->updateWorld(content());
    return world;
}

std::size_t unitCount(const World& world) {
    return static_cast<std::size_t>(
        std::count_if(world.objects.begin(), world.objects.end(),
                      [](const GameObject* o) { return dynamic_cast<const Unit*>(o) != nullptr; }));
}

double fightingShare(const World& world) {
    std::size_t units = 0;
    std::size_t fighting = 0;
    for (const GameObject* o : world.objects) {
        if (const auto* u = dynamic_cast<const Unit*>(o)) {
            ++units;
            fighting += u->inBattle ? 1 : 0;
        }
    }
    return units == 0 ? 0.0 : static_cast<double>(fighting) / static_cast<double>(units);
}

// One tick with state.range(0) units, half fighting, half marching, with the
// scans of state.range(1) (0: through the index, 1: over the whole list). The time
// includes waiting for the flow computation the previous tick started, as when
// ticks run back to back. Every marchWindow ticks the world is rebuilt (not
// timed) before the marchers reach the battle; "fighting" is the share of
// units in battle at the end of each window.
void BM_UpdateWorld(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Scans scans = state.range(1) == 0 ? Scans::indexed : Scans::wholeList;
    const Definitions& definitions = content();
    std::unique_ptr<World> world = makeBattle(count, false, scans);
    int ticksInWindow = 0;
    double fightingSum = 0;
    int windows = 0;
    for (auto _ : state) {
        if (ticksInWindow == marchWindow) {
            state.PauseTiming();
            fightingSum += fightingShare(*world);
            ++windows;
            if (unitCount(*world) != static_cast<std::size_t>(count)) {
                state.SkipWithError("the population changed during the window");
            }
            world.reset();
            world = makeBattle(count, false, scans);
            ticksInWindow = 0;
            state.ResumeTiming();
        }
        world->updateWorld(definitions);
        ++ticksInWindow;
    }
    // After the loop nothing is timed any more.
    if (windows == 0) {
        fightingSum = fightingShare(*world);
        windows = 1;
    }
    state.counters["units"] = static_cast<double>(unitCount(*world));
    state.counters["fighting"] = fightingSum / windows;
}
BENCHMARK(BM_UpdateWorld)
    ->ArgNames({"units", "wholeList"})
    ->ArgsProduct({{100, 500, 1000, 2000, 4000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One computation of all three players' flow grids over the map of the
// opening buildings, 1000 units of players 0 and 1 and the obstacle. The grids
// are reset to their sources (untimed copy) before every computation.
void BM_WorkTheFields(benchmark::State& state) {
    std::unique_ptr<World> world = makeBattle(1000, true);
    world->flowWorker.wait();
    world->prepareFlowfields();
    const FlowData prepared{world->flowfields(), world->costfield()};
    FlowData data = prepared;
    for (auto _ : state) {
        state.PauseTiming();
        data.grids = prepared.grids;
        state.ResumeTiming();
        World::workTheFields(data);
        benchmark::DoNotOptimize(data.grids.data());
        benchmark::ClobberMemory();
    }
    state.counters["grids"] = static_cast<double>(data.grids.size());
}
BENCHMARK(BM_WorkTheFields)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One software renderer over an 800 x 600 surface for the whole process: the
// texture cache keeps the textures of the renderer that first asked for them.
SDL_Renderer* benchRenderer() {
    static SDL_Renderer* renderer = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(SDL_GetError());
        }
        SDL_Surface* target =
            SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
        if (target == nullptr) {
            throw std::runtime_error(SDL_GetError());
        }
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
        if (r == nullptr) {
            throw std::runtime_error(SDL_GetError());
        }
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        return r;
    }();
    return renderer;
}

// One frame of the opening buildings and 1000 units at zoom 1: ground, units,
// buildings, shots and sparks. As in a match, the world ticks (untimed) every
// few frames, which keeps the battle's shots and sparks coming.
void BM_DrawWorld(benchmark::State& state) {
    SDL_Renderer* display = benchRenderer();
    const Definitions& definitions = content();
    std::unique_ptr<World> world = makeBattle(1000, true);
    const Camera cam{Num(0), Num(0), Num(0), 0};
    constexpr int framesPerTick = 6;
    int frame = 0;
    for (auto _ : state) {
        if (++frame == framesPerTick) {
            state.PauseTiming();
            world->updateWorld(definitions);
            frame = 0;
            state.ResumeTiming();
        }
        world->draw(display, cam);
    }
    state.counters["units"] = static_cast<double>(unitCount(*world));
}
BENCHMARK(BM_DrawWorld)->Unit(benchmark::kMillisecond);

} // namespace
