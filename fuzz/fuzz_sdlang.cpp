// Feeds arbitrary bytes to the SDLang reader and, when they parse, to the
// content loader's reading and checking steps. Any input must either be read
// or raise the reader's or the loader's own error; a crash, a sanitizer report
// or another exception is a fault.
//
// Content that the checker accepts is then played: a short match of a few
// ticks on it, started twice alike, once with the object index serving the
// per-object scans and once with whole-list scans. The two must give the same
// world fingerprint after every tick (the index never changes a tick's
// outcome), every building's life must stay within its type's full life, and
// the sanitizers check that no value the checker lets through overflows the
// simulation's arithmetic on the way.
#include "zarvo/data/loader.hpp"
#include "zarvo/data/sdlang.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/game/building.hpp"

#include <tbb/global_control.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace sdl = zarvo::data::sdlang;
using zarvo::Num;
using zarvo::data::BuildingType;
using zarvo::data::Definitions;
using zarvo::game::Building;
using zarvo::game::GameObject;
using zarvo::game::Player;
using zarvo::game::Scans;
using zarvo::game::World;

// Runs the loader's queries over every tag of the tree.
void walk(const sdl::Tag& root) {
    std::vector<const sdl::Tag*> pending{&root};
    while (!pending.empty()) {
        const sdl::Tag* tag = pending.back();
        pending.pop_back();
        (void)tag->getValue<std::int32_t>(0);
        (void)tag->getValue<double>(0.0);
        (void)tag->getValue<std::string>("");
        (void)tag->getValue<bool>(false);
        (void)tag->getTag(tag->getName());
        for (const sdl::Tag* child : tag->defaultChildren()) {
            pending.push_back(child);
        }
    }
}

// The match is kept short and small so that the target stays fast: a few
// ticks around the first payments of income, and no match at all for content
// whose waves are larger than the shipped content's (the checker's own tests
// cover the largest waves it accepts).
constexpr int firstIteration = 7; // the ticks cover income at iteration 10
constexpr int ticks = 5;
constexpr int largestWave = 8;
constexpr std::size_t mostObjects = 300;
constexpr std::size_t otherKinds = 3;

bool smallWaves(const Definitions& d) {
    for (const auto& [name, type] : d.units) {
        if (type->spawnCount > largestWave) {
            return false;
        }
    }
    for (const auto& [name, type] : d.buildings) {
        if (type->spawnCount > largestWave) {
            return false;
        }
    }
    return true;
}

// A world whose objects write their sources and costs into the flow fields as
// always, but whose fields are then cleared again, so that the worker's flow
// search (most of a tick's cost) has nothing to do: units find no flow to
// follow and fight what comes within their reach. The target is about the
// content's values, not about the flow search.
class MatchWorld : public World {
  public:
    using World::World;

    void prepareFlowfields() override {
        World::prepareFlowfields();
        for (zarvo::FlowGrid& grid : flowfields()) {
            zarvo::resetFlowfield(grid);
        }
    }
};

// One world for the whole run (it owns a worker thread): each match empties
// it and starts it afresh.
MatchWorld& sharedWorld() {
    static MatchWorld* world = [] {
        std::vector<std::unique_ptr<Player>> players;
        players.push_back(std::make_unique<Player>(zarvo::game::Color{255, 0, 0}));
        players.push_back(std::make_unique<Player>(zarvo::game::Color{0, 255, 0}));
        players.push_back(std::make_unique<Player>(zarvo::game::Color{0, 0, 255}));
        return new MatchWorld(std::move(players));
    }();
    return *world;
}

Building* place(World& world, const BuildingType& type, int x, int y, Player* owner) {
    auto* b = new Building(type, Num(x), Num(y), owner);
    world.addObject(b);
    // Fully developed, so that the first activation takes effect, and one
    // short of full life, so that regeneration and its cap run at once.
    b->development = type.maxDevelopment > 0 ? type.maxDevelopment : 0;
    b->live = std::max(1, type.maxLive - 1);
    return b;
}

// Empties the world and lays out a close-quarters start: a "Base1" for the
// first two players and a neutral one, and the first few other building kinds
// as freshly built buildings (stunned by their startStun) of all three
// players. Returns the buildings the players activate.
std::vector<Building*> startMatch(MatchWorld& world, const Definitions& d, Scans scans) {
    if (world.flowWorker.working()) {
        world.flowWorker.wait();
    }
    std::list<GameObject*> old;
    old.swap(world.objects);
    for (GameObject* o : old) {
        world.dispose(o);
    }
    world.iteration = firstIteration;
    world.random.seed(1);
    world.powerWaves.clear();
    world.scans = scans;
    for (Player* p : world.players) {
        p->money = d.playerInfo.startResources;
    }

    std::vector<Building*> owned;
    const BuildingType& base = *d.buildings.at("Base1");
    owned.push_back(place(world, base, 320, 150, world.players[0]));
    owned.push_back(place(world, base, 400, 150, world.players[1]));
    place(world, base, 360, 210, nullptr);
    std::size_t placed = 0;
    for (const auto& [name, type] : d.buildings) {
        if (name == "Base1" || placed == otherKinds) {
            continue;
        }
        Player* owner = world.players[placed];
        Building* b = place(world, *type, 300 + 60 * static_cast<int>(placed), 240, owner);
        b->stunned = type->startStun;
        owned.push_back(b);
        ++placed;
    }
    world.prepareFlowfields();
    world.flowWorker.startWork();
    return owned;
}

// Plays the match and returns the fingerprint after every tick.
std::vector<std::uint64_t> play(const Definitions& d, Scans scans) {
    MatchWorld& world = sharedWorld();
    const std::vector<Building*> owned = startMatch(world, d, scans);
    std::vector<std::uint64_t> prints;
    for (int t = 0; t < ticks && world.objects.size() <= mostObjects; ++t) {
        if (t == 0) {
            // Activations are asked for before the first tick only: the
            // buildings may be gone (or changed hands) later on.
            for (Building* b : owned) {
                world.tryActivation(static_cast<int>(b->x), static_cast<int>(b->y), b->owner);
            }
        }
        world.updateWorld(d);
        for (const GameObject* o : world.objects) {
            if (const auto* b = dynamic_cast<const Building*>(o)) {
                if (b->live > b->type.maxLive) {
                    std::fprintf(stderr, "a building has %d life, more than its full %d\n", b->live,
                                 b->type.maxLive);
                    std::abort();
                }
            }
        }
        prints.push_back(zarvo::game::fingerprint(world));
    }
    return prints;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The simulation's console lines (activations, deaths) would only slow the
    // run down.
    std::cout.setstate(std::ios::badbit);
    // The flow worker's parallel loop runs on the worker thread alone: a pool
    // of threads waking for every tick of such short matches costs more than
    // the tick.
    static tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sdl::Tag root;
    try {
        root = sdl::parseSource(text, "fuzz.sdl");
    } catch (const sdl::ParseError&) {
        return 0; // malformed input is expected
    }
    walk(root);
    Definitions definitions;
    try {
        definitions = zarvo::data::readDefinitions(root);
        zarvo::data::validateDefinitions(definitions);
    } catch (const sdl::TagNotFound&) {
        return 0; // a missing section
    } catch (const zarvo::data::ContentError&) {
        return 0; // a misnamed section child or content the game cannot run with
    }
    if (!smallWaves(definitions)) {
        return 0;
    }
    if (play(definitions, Scans::indexed) != play(definitions, Scans::wholeList)) {
        std::fprintf(stderr, "the indexed and the whole-list scans disagree\n");
        std::abort();
    }
    return 0;
}
