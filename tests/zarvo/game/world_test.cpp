// The world's tick, its passes over the objects, flow-field preparation, area
// damage, activation, object memory and drawing.

#include "support/gamebase_fixtures.hpp"

#include "zarvo/data/definitions.hpp"
#include "zarvo/data/loader.hpp"
#include "zarvo/game/base.hpp"
#include "zarvo/game/building.hpp"
#include "zarvo/game/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

// Power waves are drawn by the age the wall clock gives them. So that a test
// can draw a wave at an exact age however slowly a loaded machine runs it,
// this program supplies SDL_GetTicks itself (the game's code calls this one):
// it follows SDL's clock unless a test pins it with PinnedClock.
namespace {
std::optional<Uint32> pinnedTicks;
} // namespace

extern "C" Uint32 SDLCALL SDL_GetTicks(void) {
    return pinnedTicks ? *pinnedTicks : static_cast<Uint32>(SDL_GetTicks64());
}

namespace {

// Stops the clock at `ticks` for the fixture's lifetime.
class PinnedClock {
  public:
    explicit PinnedClock(Uint32 ticks) { pinnedTicks = ticks; }
    ~PinnedClock() { pinnedTicks.reset(); }
    PinnedClock(const PinnedClock&) = delete;
    PinnedClock& operator=(const PinnedClock&) = delete;
};

using namespace gamebase_test;
using zarvo::Camera;
using zarvo::Flow;
using zarvo::game::PowerWave;

zarvo::data::Definitions definitionsWithIncome(int baseIncome) {
    zarvo::data::Definitions d;
    d.playerInfo.baseIncome = baseIncome;
    return d;
}

TestObject* add(World& world, Num x, Num y, Player* owner, int side = 16) {
    auto* o = new TestObject(x, y, owner, side);
    world.addObject(o);
    return o;
}

TEST(World, FreshWorld) {
    World world(makePlayers(3));
    EXPECT_EQ(world.iteration, 0);
    EXPECT_EQ(world.debugIPS, 0);
    ASSERT_EQ(world.players.size(), 3u);
    ASSERT_EQ(world.obstacles.size(), 1u);
    const SDL_Rect o = world.obstacles[0];
    EXPECT_EQ(o.x, 160);
    EXPECT_EQ(o.y, 272);
    EXPECT_EQ(o.w, 416);
    EXPECT_EQ(o.h, 32);
    EXPECT_TRUE(world.objects.empty());
    EXPECT_TRUE(world.powerWaves.empty());
    EXPECT_EQ(world.gameObjectAllocator.freeBlocks(), 0u);
}

TEST(World, GeneratorIsMt19937SeededWithOne) {
    World world(makePlayers(1));
    EXPECT_EQ(world.random(), 1791095845u);
    EXPECT_EQ(world.random(), 4282876139u);
    EXPECT_EQ(world.random(), 3093770124u);
}

TEST(World, FirstTicksGridsAreUnreached) {
    // Objects that exist before the first tick are not in its grids, and
    // neither is the obstacle.
    World world(makePlayers(2));
    add(world, Num(100), Num(100), world.players[0]);
    world.flowWorker.wait();
    ASSERT_EQ(world.flowfields().size(), 2u);
    for (const zarvo::FlowGrid& grid : world.flowfields()) {
        ASSERT_EQ(zarvo::width(grid), 50);
        ASSERT_EQ(zarvo::height(grid), 37);
        for (const auto& column : grid) {
            for (const Flow& f : column) {
                EXPECT_EQ(f.distance, Num(-1));
            }
        }
    }
    for (const auto& column : world.costfield()) {
        for (Num c : column) {
            EXPECT_EQ(c, Num(1));
        }
    }
}

TEST(World, PrepareFlowfieldsWritesTheObstacleAndAsksEveryObject) {
    World world(makePlayers(2));
    TestObject* a = add(world, Num(100), Num(100), nullptr);
    TestObject* b = add(world, Num(200), Num(100), nullptr);
    world.updateWorld(definitionsWithIncome(0));
    world.flowWorker.wait();
    EXPECT_EQ(a->influences, 1);
    EXPECT_EQ(b->influences, 1);
    // The sources the objects wrote are in the computed grids.
    EXPECT_EQ(world.flowfields()[1][100 / 16][100 / 16].distance, Num(0));
    EXPECT_EQ(world.flowfields()[0][200 / 16][100 / 16].distance, Num(0));
    const zarvo::CostField& cost = world.costfield();
    for (int cx = 0; cx < 50; ++cx) {
        for (int cy = 0; cy < 37; ++cy) {
            const bool obstacle = cx >= 10 && cx <= 35 && cy >= 17 && cy <= 18;
            EXPECT_EQ(cost[cx][cy], Num(obstacle ? 100 : 1)) << cx << ", " << cy;
        }
    }
}

// Writing each covered cell once must give the field of writing every point
// of every obstacle: rectangles on and off cell borders, partly or wholly off
// the field, around 0 (where cells are found by truncation toward zero), and
// empty ones.
TEST(World, ObstacleCellsMatchPointByPointWrites) {
    const std::vector<std::vector<SDL_Rect>> cases = {
        {{160, 272, 416, 32}},
        {{0, 0, 1, 1}},
        {{15, 15, 2, 2}},
        {{-40, -3, 60, 10}},
        {{-15, -15, 31, 31}},
        {{790, 590, 40, 40}},
        {{1000, 1000, 5, 5}},
        {{100, 100, 0, 20}, {120, 100, 10, -4}},
        {{16, 32, 16, 16}, {47, 47, 1, 1}, {300, 10, 17, 500}},
    };
    World world(makePlayers(1));
    world.flowWorker.wait();
    for (const auto& obstacles : cases) {
        world.obstacles = obstacles;
        world.prepareFlowfields();
        zarvo::CostField expected;
        zarvo::initCostfield(expected, World::gridWidth, World::gridHeight);
        for (const SDL_Rect& r : obstacles) {
            for (int px = r.x; px < r.x + r.w; ++px) {
                for (int py = r.y; py < r.y + r.h; ++py) {
                    zarvo::putObstacle(expected, Num(px), Num(py), Num(100));
                }
            }
        }
        EXPECT_EQ(world.costfield(), expected)
            << obstacles.front().x << ", " << obstacles.front().y << ", " << obstacles.front().w
            << ", " << obstacles.front().h;
    }
}

TEST(World, BaseIncomeOnTicksOneElevenTwentyOne) {
    World world(makePlayers(3));
    world.players[1]->active = true; // activity does not matter
    const auto definitions = definitionsWithIncome(5);
    std::vector<int> paidTicks;
    int before = world.players[0]->money;
    for (int tick = 1; tick <= 25; ++tick) {
        world.updateWorld(definitions);
        EXPECT_EQ(world.iteration, tick);
        const int now = world.players[0]->money;
        if (now != before) {
            paidTicks.push_back(tick);
            EXPECT_EQ(now - before, 5);
        }
        before = now;
        EXPECT_EQ(world.players[1]->money, now);
        EXPECT_EQ(world.players[2]->money, now);
    }
    EXPECT_EQ(paidTicks, (std::vector<int>{1, 11, 21}));
}

// Money is an int that saturates: base income never carries it past either end
// of the range, however often it is paid.
TEST(World, BaseIncomeSaturatesAtTheEndsOfTheIntRange) {
    constexpr int top = std::numeric_limits<int>::max();
    constexpr int bottom = std::numeric_limits<int>::min();
    struct Case {
        int start;
        int baseIncome;
        int after; // money after 25 ticks (three payments)
    } cases[] = {
        {top - 1, top, top}, {0, top, top},         {top, 1, top}, {bottom + 1, bottom, bottom},
        {-5, -top, bottom},  {top, bottom, bottom}, // -1 after the first payment, the bottom after
                                                    // the second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " + 3 * " << c.baseIncome);
        World world(makePlayers(1));
        world.players[0]->money = c.start;
        const auto definitions = definitionsWithIncome(c.baseIncome);
        for (int tick = 1; tick <= 25; ++tick) {
            world.updateWorld(definitions);
        }
        EXPECT_EQ(world.players[0]->money, c.after);
    }
}

// Content at the ends of every range the content checker accepts plays a match
// without overflowing: money saturates, and development, life, damage, sizes
// and speeds stay within what the simulation's arithmetic holds (the sanitizer
// build checks every operation on the way).
TEST(World, ContentAtTheEdgesOfTheAcceptedRangesPlaysAMatch) {
    const char* const content = R"(
units {
    unit "Brute" {
        size 1024
        maxLive 1000000
        maxSpeed 1000
        fightingDistance 100000.0
        directDamage 100000
        areaDamage 100000
        areaDamageRadius 100000
        movementIterations 2147483647
        fightIterations 1
        spawnType "Mite"
        spawnIterations 5
        spawnCount 1
    }
    unit "Mite" {
        size 1
        maxLive 2
        armor 1000000
        maxSpeed 0
        fightingDistance 0
        movementIterations -2147483648
        fightIterations 1
        spawnIterations 2147483647
    }
}
buildings {
    building "Base1" {
        size 1024
        maxLive 1000000000
        regen 1000000000
        income 2147483647
        maxDevelopment 0
        activationCost 2147483647
        spawnType "Brute"
        spawnCount 8
        startStun 2147483647
    }
    building "Low" {
        size 1
        maxLive 1
        armor 0
        regen 0
        income -2147483648
        maxDevelopment -1000000000
        overtakable true
        destroyTo "Low"
    }
    building "High" {
        maxLive 1000000000
        armor 1000000000
        regen 1000000000
        income -2147483648
        maxDevelopment 1000000000
        activationCost 2147483647
        spawnCount 1000
    }
}
playerInfo {
    baseIncome 2147483647
    startResources 2147483647
}
)";
    const zarvo::data::Definitions d =
        zarvo::data::readDefinitions(zarvo::data::sdlang::parseSource(content));
    zarvo::data::validateDefinitions(d);

    World world(makePlayers(3));
    Player* red = world.players[0];
    Player* green = world.players[1];
    Player* blue = world.players[2];
    for (Player* p : world.players) {
        p->money = d.playerInfo.startResources;
    }
    using zarvo::game::Building;
    world.addObject(new Building(*d.buildings.at("Base1"), 10, 10, red));
    world.addObject(new Building(*d.buildings.at("Base1"), 40, 30, green));
    auto* low = new Building(*d.buildings.at("Low"), 25, 20, green);
    world.addObject(low);
    auto* high = new Building(*d.buildings.at("High"), 30, 10, nullptr);
    world.addObject(high);

    int mostUnits = 0;
    for (int tick = 1; tick <= 40; ++tick) {
        world.tryActivation(160, 160, red);
        world.tryActivation(640, 480, green);
        world.updateWorld(d);
        const auto units =
            std::count_if(world.objects.begin(), world.objects.end(), [](const GameObject* o) {
                return dynamic_cast<const zarvo::game::Unit*>(o) != nullptr;
            });
        mostUnits = std::max(mostUnits, static_cast<int>(units));
    }
    // Blue, with no building, started at the top and got four payments of base
    // income.
    EXPECT_EQ(blue->money, std::numeric_limits<int>::max());
    // Both bases released a wave at once (the start money pays for one).
    EXPECT_GE(mostUnits, 16);
    // Development at both ends: the neutral building, stunned by the fighting,
    // developed on some ticks; the smallest one sits at its bottom, or at 0
    // right after a capture.
    EXPECT_GT(high->development, 0);
    EXPECT_LE(high->development, 40);
    EXPECT_TRUE(low->development == -1000000000 || low->development == 0) << low->development;
}

// ---- the passes of a tick ----------------------------------------------------------

TEST(UpdateWorld, TwoDeathsOneAfterItsUpdateAreBothRemoved) {
    World world(makePlayers(1));
    TestObject* late = add(world, Num(10), Num(10), nullptr); // killed after its update
    TestObject* killer = add(world, Num(20), Num(10), nullptr);
    TestObject* dying = add(world, Num(30), Num(10), nullptr); // dies in its own update
    TestObject* survivor = add(world, Num(40), Num(10), nullptr);
    killer->onUpdate = [late](World&, TestObject&) { late->live = 0; };
    dying->onUpdate = [](World&, TestObject& self) { self.live = 0; };

    world.updateWorld(definitionsWithIncome(0));

    ASSERT_EQ(world.objects.size(), 2u);
    EXPECT_EQ(world.objects.front(), killer);
    EXPECT_EQ(world.objects.back(), survivor);
    // Asked once in the update pass and once in the removal pass.
    EXPECT_EQ(killer->toRemoveCalls, 2);
    EXPECT_EQ(survivor->toRemoveCalls, 2);
}

TEST(UpdateWorld, LoneLateDeathWaitsForTheNextTick) {
    World world(makePlayers(1));
    TestObject* late = add(world, Num(10), Num(10), nullptr);
    TestObject* killer = add(world, Num(20), Num(10), nullptr);
    killer->onUpdate = [late](World&, TestObject&) { late->live = 0; };

    world.updateWorld(definitionsWithIncome(0));
    // No object asked for removal after its own update: no removal pass.
    ASSERT_EQ(world.objects.size(), 2u);
    EXPECT_EQ(late->toRemoveCalls, 1);
    EXPECT_EQ(killer->toRemoveCalls, 1);
    EXPECT_EQ(late->updates, 1);

    killer->onUpdate = nullptr;
    world.updateWorld(definitionsWithIncome(0));
    // Updated once more while dead, then removed this tick.
    ASSERT_EQ(world.objects.size(), 1u);
    EXPECT_EQ(world.objects.front(), killer);
    EXPECT_EQ(killer->updates, 2);
    EXPECT_EQ(killer->toRemoveCalls, 3);
}

TEST(UpdateWorld, ObjectsAddedDuringTheUpdatePassWaitForTheNextTick) {
    World world(makePlayers(1));
    TestObject* spawned = nullptr;
    TestObject* spawner = add(world, Num(10), Num(10), nullptr);
    spawner->onUpdate = [&spawned](World& w, TestObject& self) {
        if (spawned == nullptr) {
            spawned = w.make<TestObject>(Num(50), Num(50), nullptr);
            w.addObject(spawned);
        }
        self.live = 1;
    };
    world.updateWorld(definitionsWithIncome(0));
    ASSERT_NE(spawned, nullptr);
    ASSERT_EQ(world.objects.size(), 2u);
    EXPECT_EQ(spawned->updates, 0);
    EXPECT_EQ(spawned->preUpdates, 0);
    EXPECT_EQ(spawned->influences, 1); // a flow source for the next tick already

    world.updateWorld(definitionsWithIncome(0));
    EXPECT_EQ(spawned->preUpdates, 1);
    EXPECT_EQ(spawned->updates, 1);
    EXPECT_EQ(spawner->updates, 2);
}

TEST(UpdateWorld, PreUpdatePassRunsBeforeAnyUpdate) {
    World world(makePlayers(1));
    TestObject* a = add(world, Num(10), Num(10), nullptr);
    TestObject* b = add(world, Num(20), Num(10), nullptr);
    int bPreUpdatesSeenByA = -1;
    a->onUpdate = [&](World&, TestObject&) { bPreUpdatesSeenByA = b->preUpdates; };
    world.updateWorld(definitionsWithIncome(0));
    EXPECT_EQ(bPreUpdatesSeenByA, 1);
}

// ---- object memory -------------------------------------------------------------------

int destroyedCount = 0;

class CountedObject : public TestObject {
  public:
    using TestObject::TestObject;
    ~CountedObject() override { ++destroyedCount; }
};

class LargeObject : public CountedObject {
  public:
    using CountedObject::CountedObject;
    std::array<char, 600> padding{};
};

TEST(ObjectMemory, AllocatorBlockOfADisposedObjectIsReusedNext) {
    destroyedCount = 0;
    World world(makePlayers(1));
    auto* first = world.make<CountedObject>(Num(10), Num(10), nullptr);
    world.addObject(first);
    first->live = 0;
    world.updateWorld(definitionsWithIncome(0));
    EXPECT_TRUE(world.objects.empty());
    EXPECT_EQ(destroyedCount, 1);
    EXPECT_EQ(world.gameObjectAllocator.freeBlocks(), 1u);

    auto* second = world.make<CountedObject>(Num(10), Num(10), nullptr);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(world.gameObjectAllocator.freeBlocks(), 0u);
    world.addObject(second);
}

TEST(ObjectMemory, EveryObjectReturnsToWhereItCameFrom) {
    destroyedCount = 0;
    {
        World world(makePlayers(1));
        auto* plain = new CountedObject(Num(10), Num(10), nullptr); // a start building
        world.objects.push_back(plain);
        auto* pooled = world.make<CountedObject>(Num(20), Num(10), nullptr);
        world.addObject(pooled);
        auto* large = world.make<LargeObject>(Num(30), Num(10), nullptr);
        world.addObject(large);
        plain->live = 0;
        pooled->live = 0;
        large->live = 0;
        world.updateWorld(definitionsWithIncome(0));
        EXPECT_EQ(destroyedCount, 3);
        EXPECT_TRUE(world.objects.empty());
        // Only the pooled block joins the free list; the others went back to the
        // heap.
        EXPECT_EQ(world.gameObjectAllocator.freeBlocks(), 1u);

        world.addObject(world.make<CountedObject>(Num(0), Num(0), nullptr));
        world.objects.push_back(new CountedObject(Num(0), Num(0), nullptr));
    }
    // The world releases what is still listed when it goes.
    EXPECT_EQ(destroyedCount, 5);
}

// ---- area damage and activation ------------------------------------------------------

TEST(DoAreaDamage, InclusiveRadiusHostileOnlyAndExclusion) {
    World world(makePlayers(2));
    Player* me = world.players[0];
    Player* enemy = world.players[1];
    // Centre (100, 100), radius 5.
    TestObject* onEdge = add(world, Num(103), Num(104), enemy);  // distance exactly 5
    TestObject* outside = add(world, Num(104), Num(104), enemy); // 5.65
    TestObject* own = add(world, Num(100), Num(100), me);
    TestObject* neutral = add(world, Num(101), Num(100), nullptr);
    TestObject* excluded = add(world, Num(100), Num(101), enemy);

    world.doAreaDamage(Num(100), Num(100), Num(5), 3, me, excluded);
    EXPECT_EQ(onEdge->hits, (std::vector<Player*>{me}));
    EXPECT_EQ(onEdge->live, -2);
    EXPECT_TRUE(outside->hits.empty());
    EXPECT_TRUE(own->hits.empty());
    EXPECT_EQ(neutral->hits, (std::vector<Player*>{me}));
    EXPECT_TRUE(excluded->hits.empty());
}

TEST(DoAreaDamage, NeutralCauseHitsOwnedObjectsOnly) {
    World world(makePlayers(2));
    TestObject* owned = add(world, Num(100), Num(100), world.players[1]);
    TestObject* neutral = add(world, Num(100), Num(100), nullptr);
    world.doAreaDamage(Num(100), Num(100), Num(0), 1, nullptr, nullptr);
    EXPECT_EQ(owned->hits, (std::vector<Player*>{nullptr}));
    EXPECT_TRUE(neutral->hits.empty());
}

TEST(DoAreaDamage, RadiusZeroHitsOnlyCoincidingCentres) {
    World world(makePlayers(2));
    TestObject* same = add(world, Num(50), Num(50), world.players[1]);
    // raw 1 apart: the squared difference truncates to 0, so distance 0.
    TestObject* almost = add(world, Num::fromRawData(Num(50).data + 1), Num(50), world.players[1]);
    TestObject* apart = add(world, Num(51), Num(50), world.players[1]);
    world.doAreaDamage(Num(50), Num(50), Num(0), 1, world.players[0], nullptr);
    EXPECT_EQ(same->hits.size(), 1u);
    EXPECT_EQ(almost->hits.size(), 1u);
    EXPECT_TRUE(apart->hits.empty());
}

TEST(TryActivation, OwnObjectsUnderThePointInclusive) {
    World world(makePlayers(2));
    Player* me = world.players[0];
    // Size 32 at (100, 100): box x 84..115, y 84..115.
    TestObject* mine = add(world, Num(100), Num(100), me, 32);
    TestObject* theirs = add(world, Num(100), Num(100), world.players[1], 32);
    TestObject* neutral = add(world, Num(100), Num(100), nullptr, 32);
    struct Case {
        int x, y;
        bool hits;
    };
    const Case cases[] = {
        {100, 100, true},  {84, 84, true},   {115, 115, true}, {116, 100, false},
        {100, 116, false}, {83, 100, false}, {100, 83, false},
    };
    for (const Case& c : cases) {
        const int before = mine->activations;
        world.tryActivation(c.x, c.y, me);
        EXPECT_EQ(mine->activations - before, c.hits ? 1 : 0) << c.x << ", " << c.y;
    }
    EXPECT_EQ(theirs->activations, 0);
    EXPECT_EQ(neutral->activations, 0);
}

TEST(TryActivation, NoPlayerActivatesNothing) {
    World world(makePlayers(1));
    TestObject* neutral = add(world, Num(100), Num(100), nullptr, 32);
    world.tryActivation(100, 100, nullptr);
    EXPECT_EQ(neutral->activations, 0);
}

// ---- the ticks-per-second meter --------------------------------------------------------

TEST(TicksPerSecondMeter, FirstTickThenOneWindowPerTickWhileBehind) {
    scratchDir(); // SDL started: SDL_GetTicks runs
    // The meter's window start and count are per thread: a fresh thread starts
    // them at 0, as at the start of the process.
    std::vector<int> reported;
    std::thread runner([&reported] {
        while (SDL_GetTicks() < 3200) {
            SDL_Delay(50);
        }
        World world(makePlayers(1));
        const auto definitions = definitionsWithIncome(0);
        for (int i = 0; i < 3; ++i) {
            world.updateWorld(definitions);
            reported.push_back(world.debugIPS);
        }
    });
    runner.join();
    // Tick 1 closes the window [0, 1000) with nothing counted; the window start
    // then moves by 1000 per tick, not to the clock, so while it lags by more
    // than a second every tick closes a window holding one tick.
    EXPECT_EQ(reported, (std::vector<int>{0, 1, 1}));
}

// ---- drawing --------------------------------------------------------------------------

class WorldDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        renderer = testRenderer();
        clear(renderer, {0, 0, 0});
    }
    SDL_Renderer* renderer = nullptr;
    const Pixel ground{30, 30, 30};
    const Pixel black{0, 0, 0};
};

TEST_F(WorldDrawing, GroundAndObstacle) {
    World world(makePlayers(1));
    world.draw(renderer, Camera{});
    EXPECT_EQ(pixelAt(renderer, 0, 0), ground);
    EXPECT_EQ(pixelAt(renderer, 799, 599), ground);
    EXPECT_EQ(pixelAt(renderer, 400, 100), ground);
    // The obstacle covers x 160..575, y 272..303.
    const Pixel grey{200, 200, 200};
    EXPECT_EQ(pixelAt(renderer, 160, 272), grey);
    EXPECT_EQ(pixelAt(renderer, 575, 303), grey);
    EXPECT_EQ(pixelAt(renderer, 159, 280), ground);
    EXPECT_EQ(pixelAt(renderer, 576, 280), ground);
    EXPECT_EQ(pixelAt(renderer, 300, 304), ground);
}

TEST_F(WorldDrawing, GroundStaysOnTheMapAndObjectsDoNot) {
    World world(makePlayers(1));
    add(world, Num(-20), Num(-20), nullptr, 10); // box -25..-16, outside the map
    Camera cam;
    cam.x = Num(-100);
    cam.y = Num(-50);
    world.draw(renderer, cam);
    // The map starts at screen (100, 50).
    EXPECT_EQ(pixelAt(renderer, 99, 200), black);
    EXPECT_EQ(pixelAt(renderer, 200, 49), black);
    EXPECT_EQ(pixelAt(renderer, 100, 50), ground);
    // The clip is off again after the tiling: the object outside the map shows.
    EXPECT_EQ(pixelAt(renderer, 80, 30), (Pixel{255, 255, 255}));
}

// A 64 x 64 picture, its left half red and its right half blue.
void writeStripes(const std::filesystem::path& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    SDL_Rect left{0, 0, 32, 64};
    SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

TEST_F(WorldDrawing, TilesAre42UnitsWideAndAnchoredAtTheMapOrigin) {
    writeStripes(scratchDir() / "data" / "world_test_stripes.png");
    World world(makePlayers(1));
    SDL_Texture* tile = zarvo::game::getTextureOnce(renderer, "world_test_stripes");
    SDL_SetTextureColorMod(tile, 255, 255, 255);
    SDL_SetTextureAlphaMod(tile, 255);
    const Num scale = Num::fromDouble(2.0 / 3.0); // 64 * 682 / 1024 = 42.6: tiles of 42
    const Pixel red{255, 0, 0};
    const Pixel blue{0, 0, 255};
    // A strip that starts at 100: the pattern still starts at the map origin,
    // so tile 2 (84 .. 125) shows its blue half at 105 .. 125 and tile 3
    // starts red at 126.
    world.drawGroundTiling(renderer, Camera{}, tile, Num(100), Num(10), Num(100), Num(5), scale);
    EXPECT_EQ(pixelAt(renderer, 99, 12), black);
    EXPECT_EQ(pixelAt(renderer, 100, 12), red);
    EXPECT_EQ(pixelAt(renderer, 107, 12), blue);
    EXPECT_EQ(pixelAt(renderer, 124, 12), blue);
    EXPECT_EQ(pixelAt(renderer, 127, 12), red);
    EXPECT_EQ(pixelAt(renderer, 144, 12), red);
    EXPECT_EQ(pixelAt(renderer, 149, 12), blue);
    EXPECT_EQ(pixelAt(renderer, 170, 12), red); // tile 4: red 168 .. 188, blue 189 .. 209
    EXPECT_EQ(pixelAt(renderer, 199, 12), blue);
    EXPECT_EQ(pixelAt(renderer, 200, 12), black); // the strip ends at 199
    EXPECT_EQ(pixelAt(renderer, 150, 15), black);
}

TEST_F(WorldDrawing, TilingOutsideTheMapShowsNothing) {
    World world(makePlayers(1));
    SDL_Texture* tile = zarvo::game::getTextureOnce(renderer, "ground");
    SDL_SetTextureColorMod(tile, 255, 255, 255);
    Camera cam;
    cam.x = Num(-100);
    // A visible rectangle left of the map: the intersection is empty.
    world.drawGroundTiling(renderer, cam, tile, Num(-90), Num(0), Num(50), Num(100),
                           Num::fromDouble(2.0 / 3.0));
    EXPECT_EQ(pixelAt(renderer, 30, 50), black);
    EXPECT_EQ(pixelAt(renderer, 300, 50), black);
    // A visible rectangle inside: only it is drawn.
    world.drawGroundTiling(renderer, cam, tile, Num(10), Num(10), Num(20), Num(20),
                           Num::fromDouble(2.0 / 3.0));
    EXPECT_EQ(pixelAt(renderer, 110, 10), (Pixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(renderer, 129, 29), (Pixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(renderer, 130, 29), black);
    EXPECT_EQ(pixelAt(renderer, 109, 10), black);
}

PowerWave waveAged(int ageMs, int cx, int cy, Color color) {
    PowerWave w;
    w.ticksStart = static_cast<std::int64_t>(SDL_GetTicks()) - ageMs;
    w.centerX = cx;
    w.centerY = cy;
    w.speed = 0.04f;
    w.minSize = 16;
    w.color = color;
    return w;
}

TEST_F(WorldDrawing, PowerWaveRingAtThreeHundredMilliseconds) {
    World world(makePlayers(1));
    // The ring shrinks by one unit every 25 ms: the clock stands still while
    // the waves are made and drawn.
    PinnedClock clock(100000);
    // Half-size 16 + 700 * 0.04 = 44, band 7.5, alpha 180.
    world.powerWaves.push_back(waveAged(300, 400, 150, {255, 0, 0}));
    world.powerWaves.push_back(waveAged(300, 600, 450, {0, 0, 255}));
    world.draw(renderer, Camera{});
    const auto reddish = [](Pixel p) { return p.r > 150 && p.g < 20 && p.b < 20; };
    const auto bluish = [](Pixel p) { return p.b > 150 && p.r < 20 && p.g < 20; };
    EXPECT_PRED1(reddish, pixelAt(renderer, 400, 109)); // top band 106..113
    EXPECT_PRED1(reddish, pixelAt(renderer, 400, 191)); // bottom band
    EXPECT_PRED1(reddish, pixelAt(renderer, 359, 150)); // left band
    EXPECT_PRED1(reddish, pixelAt(renderer, 441, 150)); // right band
    EXPECT_EQ(pixelAt(renderer, 400, 150), ground);     // inside the ring
    EXPECT_EQ(pixelAt(renderer, 400, 100), ground);     // outside it
    EXPECT_EQ(pixelAt(renderer, 400, 120), ground);     // inside, below the band
    EXPECT_PRED1(bluish, pixelAt(renderer, 600, 409));
}

TEST_F(WorldDrawing, PowerWavesInvisibleAtBirthAndAfterTheirLife) {
    World world(makePlayers(1));
    // A wave made 50 ms ahead of the clock stays at age 0 only while the clock
    // stands still.
    PinnedClock clock(100000);
    world.powerWaves.push_back(waveAged(1000, 400, 150, {255, 0, 0}));
    world.powerWaves.push_back(waveAged(5000, 400, 150, {255, 0, 0}));
    world.powerWaves.push_back(waveAged(-50, 200, 150, {255, 0, 0})); // elapsed 0
    world.draw(renderer, Camera{});
    for (int y = 100; y <= 200; ++y) {
        ASSERT_EQ(pixelAt(renderer, 400, y), ground) << y;
        ASSERT_EQ(pixelAt(renderer, 200, y), ground) << y;
    }
    EXPECT_EQ(world.powerWaves.size(), 3u); // expired waves stay listed
}

TEST_F(WorldDrawing, ObjectsAreDrawnInListOrderOverTheGround) {
    World world(makePlayers(2));
    add(world, Num(400), Num(100), world.players[0], 20);
    add(world, Num(405), Num(100), world.players[1], 20);
    add(world, Num(300), Num(272), world.players[0], 20); // half over the obstacle
    world.draw(renderer, Camera{});
    EXPECT_EQ(pixelAt(renderer, 392, 100), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(renderer, 400, 100), (Pixel{0, 255, 0})); // the later one on top
    // The obstacle is drawn last, over the objects.
    EXPECT_EQ(pixelAt(renderer, 300, 268), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(renderer, 300, 276), (Pixel{200, 200, 200}));
}

} // namespace
