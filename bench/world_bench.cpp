// Benchmarks of the world: one lockstep tick, one flow-field computation of all
// players' grids, and one drawn frame.
//
// The populations are the benchmark battle of tools/battles.hpp, built from
// the content file's unit kinds (a kind the file lacks is replaced by a record
// of similar values). Every unit gets a copy of its kind whose armour swallows
// the ageing step and every hit and which spawns nothing, so no unit dies or is
// born and the population stays the same size for the whole run; all other
// values are the content's. updateWorld is measured with the scans going
// through the object index and, side by side, over the whole object list.
//
// Run from the run folder, where "data/..." resolves.

#include "zarvo/camera.hpp"
#include "zarvo/data/definitions.hpp"
#include "zarvo/data/loader.hpp"
#include "zarvo/flowfield.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/game/unit.hpp"
#include "zarvo/num.hpp"

#include "../tools/battles.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace battles = zarvo::tools::battles;
using battles::marchWindow;
using zarvo::Camera;
using zarvo::FlowData;
using zarvo::Num;
using zarvo::data::Definitions;
using zarvo::game::GameObject;
using zarvo::game::Scans;
using zarvo::game::Unit;
using zarvo::game::World;

const Definitions& content() {
    static const Definitions definitions = zarvo::data::loadDefinitions("data/definitions.sdl");
    return definitions;
}

// A world of 3 players and `count` undying units of the benchmark battle,
// whose flow worker has already computed the fields of this population and is
// computing the next ones, as between two ticks of a match.
std::unique_ptr<World> makeBattle(int count, bool withBuildings, Scans scans = Scans::indexed) {
    auto world = battles::makeBattle(content(), count, withBuildings, scans);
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
