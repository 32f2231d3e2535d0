// The object index must give the scans of a tick exactly the answers of the
// walks over the whole object list: the same repulsion candidates, the same
// target (ties to the earlier object in the list), the same area-damage hits
// in list order. Checked query by query on crowds with many ties, on small
// worlds built around the hard cases, and by comparing whole-world
// fingerprints of an indexed and a whole-list world after every tick.

#include "support/gamebase_fixtures.hpp"

#include "battles.hpp"
#include "scriptedmatch.hpp"
#include "zarvo/data/loader.hpp"
#include "zarvo/game/building.hpp"
#include "zarvo/game/index.hpp"
#include "zarvo/game/unit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace gamebase_test;
using zarvo::data::BuildingType;
using zarvo::data::Definitions;
using zarvo::data::UnitType;
using zarvo::game::Building;
using zarvo::game::ObjectIndex;
using zarvo::game::Scans;
using zarvo::game::Unit;
namespace battles = zarvo::tools::battles;

const Definitions& content() {
    static const Definitions d = zarvo::data::loadDefinitions("data/definitions.sdl");
    return d;
}

Num raw(std::int64_t r) {
    return Num::fromRawData(r);
}

// ---- query by query ---------------------------------------------------------------

// A crowd on whole coordinates, so that many objects lie at the same computed
// distance from each other (3-4-5 triangles, mirror images), across cell
// borders, partly outside the map, with buildings of all owners among them.
class CrowdTest : public ThreePlayerWorldTest {
  protected:
    void fill(int units, int spread, int left, int top, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> pos(0, spread);
        std::uniform_int_distribution<int> who(0, 3);
        std::uniform_int_distribution<int> side(2, 11);
        Player* owners[] = {red, green, blue, nullptr};
        for (int i = 0; i < units; ++i) {
            UnitType t;
            t.size = side(gen);
            Player* owner = owners[who(gen)];
            const Num x(left + pos(gen));
            const Num y(top + pos(gen));
            if (i % 50 == 7) {
                BuildingType bt;
                bt.size = 16 + 16 * (i % 3);
                world->addObject(new Building(bt, x, y, owner));
            } else {
                world->addObject(new Unit(t, x, y, owner));
            }
        }
    }

    // Every query of every unit against the list walks.
    void expectSameAnswers() {
        ObjectIndex index;
        index.rebuild(world->objects);
        ASSERT_TRUE(index.active());
        int targets = 0;
        for (GameObject* o : world->objects) {
            auto* u = dynamic_cast<Unit*>(o);
            if (u == nullptr) {
                continue;
            }
            Num listDistance;
            GameObject* listTarget = u->nearestHostileWholeList(*world, listDistance);
            ObjectIndex::Nearest near;
            ASSERT_TRUE(index.nearestHostile(*u, near));
            ASSERT_EQ(near.target, listTarget) << "unit at " << u->x << ", " << u->y;
            if (listTarget != nullptr) {
                ++targets;
                EXPECT_EQ(near.distance, listDistance);
            }

            // Repulsion: the index may offer more objects, never fewer, and
            // the pushes must come out the same.
            const Num xs = u->xSpeed;
            const Num ys = u->ySpeed;
            u->repelWholeList(*world);
            const Num listX = u->xSpeed;
            const Num listY = u->ySpeed;
            u->xSpeed = xs;
            u->ySpeed = ys;
            std::multiset<const GameObject*> offered;
            ASSERT_TRUE(index.forEachNear(*u, u->size(),
                                          [&](const GameObject* other, Num ox, Num oy, int size) {
                                              offered.insert(other);
                                              EXPECT_EQ(ox, other->x);
                                              EXPECT_EQ(oy, other->y);
                                              EXPECT_EQ(size, other->size());
                                              u->pushAwayFrom(u->size(), ox, oy, size);
                                          }));
            EXPECT_EQ(offered.count(u), 0u);
            for (const GameObject* other : offered) {
                EXPECT_EQ(offered.count(other), 1u);
            }
            EXPECT_EQ(u->xSpeed, listX);
            EXPECT_EQ(u->ySpeed, listY);
            u->xSpeed = xs;
            u->ySpeed = ys;

            // Area damage around the unit, radius from 0 up: every object hit
            // by the list walk is a candidate, and the candidates come in list
            // order.
            for (int radius : {0, 1, 5, 24, 70}) {
                std::vector<std::pair<std::uint32_t, GameObject*>> candidates;
                ASSERT_TRUE(
                    index.areaCandidates(u->x, u->y, Num(radius), u->owner, nullptr, candidates));
                std::vector<GameObject*> inOrder;
                for (const auto& c : candidates) {
                    inOrder.push_back(c.second);
                }
                std::vector<GameObject*> hitByList;
                std::vector<GameObject*> hitByIndex;
                for (GameObject* other : world->objects) {
                    if (zarvo::game::hostile(u->owner, other->owner) &&
                        zarvo::game::distanceBetween(*other, u->x, u->y) <= Num(radius)) {
                        hitByList.push_back(other);
                    }
                }
                for (GameObject* other : inOrder) {
                    if (zarvo::game::hostile(u->owner, other->owner) &&
                        zarvo::game::distanceBetween(*other, u->x, u->y) <= Num(radius)) {
                        hitByIndex.push_back(other);
                    }
                }
                EXPECT_EQ(hitByIndex, hitByList) << "radius " << radius;
            }
        }
        EXPECT_GT(targets, 0);
    }
};

TEST_F(CrowdTest, DenseCrowdOnWholeCoordinates) {
    fill(600, 120, 300, 200, 1);
    expectSameAnswers();
}

TEST_F(CrowdTest, SparseCrowdOverTheWholeMapAndBeyondItsEdges) {
    fill(400, 1000, -100, -200, 2);
    expectSameAnswers();
}

TEST_F(CrowdTest, CrowdOnCellBorders) {
    // Every object on a corner of the index grid, where rounding of cell
    // numbers would show first.
    for (int i = 0; i < 300; ++i) {
        UnitType t;
        t.size = 1 + i % 9;
        Player* owners[] = {red, green, blue};
        const int cx = (i * 7) % 13;
        const int cy = (i * 5) % 11;
        world->addObject(new Unit(t, Num(cx * ObjectIndex::cellSize),
                                  Num(cy * ObjectIndex::cellSize), owners[i % 3]));
    }
    expectSameAnswers();
}

TEST_F(CrowdTest, NoHostileObjectAtAll) {
    UnitType t;
    world->addObject(new Unit(t, Num(100), Num(100), red));
    world->addObject(new Unit(t, Num(700), Num(500), red));
    ObjectIndex index;
    index.rebuild(world->objects);
    ObjectIndex::Nearest near;
    near.target = world->objects.front();
    ASSERT_TRUE(index.nearestHostile(*world->objects.front(), near));
    EXPECT_EQ(near.target, nullptr);
}

// Two hostile objects at the same computed distance, the earlier one in the
// list in a cell the search reaches later; also pairs whose real distances
// differ but whose truncated distances are equal.
TEST_F(CrowdTest, TiesGoToTheEarlierObjectWhereverItsCellIs) {
    struct Case {
        const char* what;
        Num ux, uy; // searcher
        Num ax, ay; // listed first
        Num bx, by; // listed second
        bool aWins; // otherwise b (nearer)
    };
    const Num c(ObjectIndex::cellSize);
    const Case cases[] = {
        {"mirror images across a column border", c * 3 - 1, c * 3 + 5, c * 3 - 1 + Num(20),
         c * 3 + 5, c * 3 - 1 - Num(20), c * 3 + 5, true},
        {"diagonal cell against the own cell", c * 3 + 1, c * 3 + 1, c * 3 + 1 - Num(3),
         c * 3 + 1 - Num(4), c * 3 + 1 + Num(5), c * 3 + 1, true},
        {"truncation makes 20.0001 equal to 20", c * 3 + 4, c * 4, c * 3 + 4 + raw(20 * 1024),
         c * 4 + raw(1), c * 3 + 4 - Num(20), c * 4, true},
        {"one raw unit nearer wins", c * 3 + 4, c * 4, c * 3 + 4 + Num(20), c * 4,
         c * 3 + 4 - raw(20 * 1024 - 1), c * 4, false},
    };
    UnitType t;
    t.size = 6;
    for (const Case& k : cases) {
        SetUp();
        auto* a = new Unit(t, k.ax, k.ay, green);
        auto* b = new Unit(t, k.bx, k.by, blue);
        auto* u = new Unit(t, k.ux, k.uy, red);
        world->addObject(a);
        world->addObject(b);
        world->addObject(u);
        Num listDistance;
        ASSERT_EQ(u->nearestHostileWholeList(*world, listDistance), k.aWins ? a : b) << k.what;
        ObjectIndex index;
        index.rebuild(world->objects);
        ObjectIndex::Nearest near;
        ASSERT_TRUE(index.nearestHostile(*u, near));
        EXPECT_EQ(near.target, k.aWins ? a : b) << k.what;
        EXPECT_EQ(near.distance, listDistance) << k.what;
    }
}

// The search stops once nothing unvisited can reach the best distance; a
// target exactly that far away in the next ring of cells must still be seen,
// and win when it is earlier in the list.
TEST_F(CrowdTest, TargetExactlyAtTheStoppingDistance) {
    UnitType t;
    t.size = 6;
    const Num c(ObjectIndex::cellSize);
    // The searcher sits just inside the right edge of its cell; b is in the
    // cell itself, a lies exactly as far away to the right, in the next
    // column, which a bound without slack or without the target's half size
    // would cut off.
    for (int far : {2, 3, 8, 31, 32, 33, 63, 64, 65}) {
        SetUp();
        const Num ux = c * 4 - raw(1);
        const Num uy = c * 4 + Num(7);
        auto* a = new Unit(t, ux + Num(far), uy, green);
        auto* b = new Unit(t, ux - Num(far), uy, blue);
        auto* u = new Unit(t, ux, uy, red);
        world->addObject(a);
        world->addObject(b);
        world->addObject(u);
        ObjectIndex index;
        index.rebuild(world->objects);
        ObjectIndex::Nearest near;
        ASSERT_TRUE(index.nearestHostile(*u, near));
        EXPECT_EQ(near.target, a) << far;
    }
}

TEST_F(CrowdTest, FarOutsideTheMapTheListIsScanned) {
    UnitType t;
    auto* u = new Unit(t, Num(1 << 20), Num(100), red);
    world->addObject(u);
    world->addObject(new Unit(t, Num(100), Num(100), green));
    ObjectIndex index;
    index.rebuild(world->objects);
    ObjectIndex::Nearest near;
    EXPECT_FALSE(index.nearestHostile(*u, near));
    EXPECT_FALSE(index.forEachNear(*u, u->size(), [](const GameObject*, Num, Num, int) {}));
    std::vector<std::pair<std::uint32_t, GameObject*>> candidates;
    EXPECT_FALSE(index.areaCandidates(u->x, u->y, Num(5), red, nullptr, candidates));
}

// ---- inside the tick ----------------------------------------------------------------

// Runs the same small world twice, once scanning through the index and once
// over the whole list, and compares fingerprints after every tick.
class TickTest : public ::testing::Test {
  protected:
    using Build = std::function<void(World&)>;

    static void runBoth(const Build& build, int ticks) {
        auto make = [&](Scans scans) {
            auto w = std::make_unique<World>(makePlayers(3));
            w->scans = scans;
            build(*w);
            return w;
        };
        const auto result = battles::compareScans(content(), ticks, make);
        EXPECT_EQ(result.firstDifference, 0);
        EXPECT_EQ(result.ticks, ticks);
    }

    static UnitType fighter() {
        UnitType t;
        t.size = 6;
        t.maxLive = 1000;
        t.maxSpeed = Num(0);
        t.fightingDistance = Num(30);
        t.directDamage = 100;
        t.movementIterations = 1000;
        t.fightIterations = 1000;
        return t;
    }
};

// The index serves the whole update pass, also after units were spawned in
// it, and only when the world asks for indexed scans.
TEST_F(TickTest, TheIndexServesTheTickOnlyWhenAsked) {
    for (Scans scans : {Scans::indexed, Scans::wholeList}) {
        World world(makePlayers(2));
        world.scans = scans;
        auto* hatcher = new TestObject(Num(100), Num(100), world.players[0]);
        hatcher->onUpdate = [](World& w, TestObject&) {
            w.addObject(w.make<Unit>(fighter(), Num(150), Num(100), w.players[1]));
        };
        auto* probe = new TestObject(Num(200), Num(100), world.players[0]);
        std::vector<bool> sawIndex;
        probe->onUpdate = [&](World& w, TestObject&) {
            sawIndex.push_back(w.activeIndex() != nullptr);
        };
        world.addObject(hatcher);
        world.addObject(probe);
        world.updateWorld(content());
        world.updateWorld(content());
        EXPECT_EQ(sawIndex, std::vector<bool>(2, scans == Scans::indexed));
        // Between ticks nothing is indexed: objects may be moved by hand.
        EXPECT_EQ(world.activeIndex(), nullptr);
    }
}

// A unit spawned during the pass, before the searcher's update, is its
// nearest target at once; another one spawned exactly as far away as an
// older target loses the tie to it.
TEST_F(TickTest, UnitSpawnedThisTickIsTheNearestTarget) {
    struct Case {
        const char* what;
        int spawnX;      // the spawned green unit, on the searcher's row
        bool spawnedHit; // otherwise the older green unit at x 130 is hit
    };
    const Case cases[] = {{"nearer than the old target", 110, true},
                          {"as near as the old target", 70, false},
                          {"farther than the old target", 60, false}};
    for (const Case& k : cases) {
        auto build = [&](World& w) {
            Player* red = w.players[0];
            Player* green = w.players[1];
            auto* hatcher = new TestObject(Num(700), Num(500), red);
            hatcher->onUpdate = [k, green](World& world, TestObject&) {
                if (world.iteration == 1) {
                    world.addObject(world.make<Unit>(fighter(), Num(k.spawnX), Num(100), green));
                }
            };
            w.addObject(hatcher);
            w.addObject(new Unit(fighter(), Num(130), Num(100), green));
            w.addObject(new Unit(fighter(), Num(100), Num(100), red));
        };
        runBoth(build, 3);

        World w(makePlayers(3));
        build(w);
        w.updateWorld(content());
        ASSERT_EQ(w.objects.size(), 4u);
        auto* old = dynamic_cast<Unit*>(*std::next(w.objects.begin()));
        auto* spawned = dynamic_cast<Unit*>(w.objects.back());
        ASSERT_NE(spawned, nullptr);
        // The spawned unit was not updated, so it did not age.
        EXPECT_EQ(spawned->live < 1000, k.spawnedHit) << k.what;
        EXPECT_EQ(old->live < 999, !k.spawnedHit) << k.what;
    }
}

// A building captured during the pass: later units of the capturer no longer
// see it as a target, later units of its former owner do, and its new size
// counts at once.
TEST_F(TickTest, BuildingCapturedDuringThePass) {
    static BuildingType ruin;
    ruin.size = 64;
    ruin.maxLive = 5000;
    static BuildingType outpost;
    outpost.size = 16;
    outpost.maxLive = 50;
    outpost.overtakable = true;
    outpost.destroyTo = &ruin;
    auto build = [](World& w) {
        Player* red = w.players[0];
        Player* green = w.players[1];
        w.addObject(new Building(outpost, Num(200), Num(200), green));
        // Red: takes the outpost, then one that would have hit it and now
        // turns to a green unit instead.
        w.addObject(new Unit(fighter(), Num(200), Num(180), red));
        w.addObject(new Unit(fighter(), Num(220), Num(200), red));
        w.addObject(new Unit(fighter(), Num(245), Num(200), green));
        // Green, next to its own outpost: after the capture (and the growth to
        // 64) the outpost is its nearest hostile object.
        w.addObject(new Unit(fighter(), Num(200), Num(250), green));
        w.addObject(new Unit(fighter(), Num(200), Num(290), red));
    };
    runBoth(build, 5);

    World w(makePlayers(3));
    build(w);
    w.updateWorld(content());
    std::vector<GameObject*> list(w.objects.begin(), w.objects.end());
    auto* outpostNow = dynamic_cast<Building*>(list[0]);
    EXPECT_EQ(outpostNow->owner, w.players[0]);
    EXPECT_EQ(outpostNow->size(), 64);
    // Taken by the first red unit; then hit by both green units, which see it
    // as hostile (and 64 units wide) from the capture on.
    EXPECT_EQ(outpostNow->live, 5000 - 2 * 100);
    EXPECT_LT(dynamic_cast<Unit*>(list[3])->live, 999);
    EXPECT_EQ(dynamic_cast<Unit*>(list[5])->live, 999);
}

// Dead units stay targets until the removal pass, units ahead in the list
// have already moved, and area damage hits in list order with the inclusive
// radius (0 included).
TEST_F(TickTest, DeadAndMovedTargetsAndAreaDamage) {
    auto build = [](World& w) {
        Player* red = w.players[0];
        Player* green = w.players[1];
        UnitType frail = fighter();
        frail.maxLive = 100;
        UnitType walker = fighter();
        walker.maxSpeed = Num(3);
        UnitType splash = fighter();
        splash.areaDamage = 30;
        splash.areaDamageRadius = 0;
        UnitType wideSplash = splash;
        wideSplash.areaDamageRadius = 12;
        w.addObject(new Unit(frail, Num(300), Num(300), green));
        w.addObject(new Unit(fighter(), Num(300), Num(320), red)); // kills the frail one
        w.addObject(new Unit(fighter(), Num(310), Num(300), red)); // still hits it, dead
        auto* mover = new Unit(walker, Num(400), Num(400), green);
        mover->xSpeed = Num(9);
        w.addObject(mover);
        w.addObject(new Unit(fighter(), Num(425), Num(400), red)); // the mover came nearer
        w.addObject(new Unit(fighter(), Num(500), Num(100), green));
        w.addObject(new Unit(fighter(), Num(500), Num(100), green)); // same point
        w.addObject(new Unit(fighter(), Num(512), Num(100), green)); // 12 away
        w.addObject(new Unit(splash, Num(500), Num(90), red));
        w.addObject(new Unit(wideSplash, Num(500), Num(111), red));
    };
    runBoth(build, 6);
}

// ---- whole worlds ---------------------------------------------------------------------

TEST(ScanEquality, ScriptedMatch) {
    zarvo::tools::ScriptedMatch indexed;
    zarvo::tools::ScriptedMatch wholeList;
    indexed.world().scans = Scans::indexed;
    wholeList.world().scans = Scans::wholeList;
    for (int t = 1; t <= 600; ++t) {
        indexed.step();
        wholeList.step();
        ASSERT_EQ(indexed.fingerprint(), wholeList.fingerprint()) << "after tick " << t;
    }
}

TEST(ScanEquality, BenchmarkBattleWithoutBuildings) {
    const auto result = battles::compareScans(content(), 25, [](Scans scans) {
        return battles::makeBattle(content(), 2000, false, scans);
    });
    EXPECT_EQ(result.firstDifference, 0);
    EXPECT_EQ(result.largestObjectCount, 2000u);
}

TEST(ScanEquality, BenchmarkBattleWithBuildings) {
    const auto result = battles::compareScans(content(), 25, [](Scans scans) {
        return battles::makeBattle(content(), 2000, true, scans);
    });
    EXPECT_EQ(result.firstDifference, 0);
    EXPECT_EQ(result.largestObjectCount, 2012u);
}

TEST(ScanEquality, MortalBattleWithBuildings) {
    std::size_t fewest = SIZE_MAX;
    const auto result = battles::compareScans(
        content(), 60,
        [](Scans scans) { return battles::makeBattle(content(), 2000, true, scans, false); },
        [&](const World& w, int) { fewest = std::min(fewest, w.objects.size()); });
    EXPECT_EQ(result.firstDifference, 0);
    EXPECT_EQ(result.ticks, 60);
    // Units died on the way.
    EXPECT_LT(fewest, 2012u);
}

TEST(ScanEquality, CarrierCrowd) {
    const auto result = battles::compareScans(
        content(), 50, [](Scans scans) { return battles::makeCarrierCrowd(content(), 90, scans); });
    EXPECT_EQ(result.firstDifference, 0);
    EXPECT_EQ(result.ticks, 50);
    EXPECT_GT(result.largestObjectCount, 1000u);
}

} // namespace
