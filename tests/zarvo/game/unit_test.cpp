// Units: steering, repulsion, the update's rules, damage and death, drawing;
// spawnUnits and its use of the match's generator; drawUnit.

#include "support/gamebase_fixtures.hpp"

#include "zarvo/game/building.hpp"
#include "zarvo/game/unit.hpp"
#include "zarvo/particle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace gamebase_test;
using zarvo::Camera;
using zarvo::Flow;
using zarvo::globalColorParticleArray;
using zarvo::globalProjectileArray;
using zarvo::data::BuildingType;
using zarvo::data::UnitType;
using zarvo::game::Building;
using zarvo::game::drawUnit;
using zarvo::game::spawnUnits;
using zarvo::game::uniformDouble;
using zarvo::game::Unit;

// Builds a Num from its raw fixed-point value. These tests count 1024 raw per whole unit (100 is
// 100 * 1024), so raw(512) is a half and raw(1) the smallest step.
Num raw(int64_t d) {
    return Num::fromRawData(d);
}

// Counts active particles in the process-wide colour particle pool. Counts are absolute, so they
// mean something only after UnitTest::SetUp has emptied the pool.
int activeSparks() {
    int n = 0;
    for (const auto& p : globalColorParticleArray.particles) {
        n += p.active ? 1 : 0;
    }
    return n;
}

// Counts active shots in the process-wide projectile pool, the same way as activeSparks.
int activeShots() {
    int n = 0;
    for (const auto& p : globalProjectileArray.projectiles) {
        n += p.active ? 1 : 0;
    }
    return n;
}

// Collects the units of the world in list order and skips buildings, so index i of the result
// follows the order of world.objects.
std::vector<Unit*> unitsOf(World& world) {
    std::vector<Unit*> units;
    for (GameObject* o : world.objects) {
        if (auto* u = dynamic_cast<Unit*>(o)) {
            units.push_back(u);
        }
    }
    return units;
}

// The three-player world with empty effect pools.
class UnitTest : public ThreePlayerWorldTest {
  protected:
    // Both effect pools are globals shared by every test in the process; resetting them here keeps
    // sparks and shots from earlier tests out of the counts below.
    void SetUp() override {
        ThreePlayerWorldTest::SetUp();
        globalColorParticleArray = zarvo::ColorParticleArray{};
        globalProjectileArray = zarvo::ProjectileArray{};
    }

    // Appends straight to the object list, so units sit in the order of the add calls. Several
    // cases rely on that order for tie-breaks and for which unit updates first.
    Unit& add(const UnitType& type, Num x, Num y, Player* owner) {
        auto* u = new Unit(type, x, y, owner);
        world->objects.push_back(u);
        return *u;
    }
    Unit& add(const UnitType& type, int x, int y, Player* owner) {
        return add(type, Num(x), Num(y), owner);
    }
};

// Besides the checked fields, this pins the default UnitType size at 6. The shot countdown
// starting at 1 is why the first attacking update does not shoot yet (see
// ShotsOnTheSecondAttackingUpdateAndEveryFifthThen).
TEST_F(UnitTest, ConstructorStartsAtFullLifeAndAtRest) {
    UnitType t;
    t.maxLive = 300;
    t.spawnIterations = 4;
    const Unit u(t, Num(10), Num(20), red);
    EXPECT_EQ(u.live, 300);
    EXPECT_EQ(u.lastX, Num(10));
    EXPECT_EQ(u.lastY, Num(20));
    EXPECT_EQ(u.spawnIterationCounter, 4);
    EXPECT_EQ(u.projectileIterationCounter, 1);
    EXPECT_EQ(u.iterationOfCreation, 0);
    EXPECT_FALSE(u.inBattle);
    EXPECT_EQ(u.xSpeed, Num(0));
    EXPECT_EQ(u.size(), 6);
}

// ---- steering -----------------------------------------------------------------------

TEST(AccelerateTowards, WorkedExamplesToTheRawValue) {
    // Every row fits new = (3 * old + 2 * dir * maxSpeed) / 5, truncated toward zero. Example (1,
    // 0) from 1638: (3 * 1638 + 2 * 4096) / 5 = 13106 / 5 = 2621.2, giving 2621. For (0, 0) the
    // target speed is 0, so 1000 becomes 600.
    UnitType t; // maxSpeed 4, raw 4096
    struct Case {
        double xs, ys;
        int64_t startX, startY;
        int64_t endX, endY;
    };
    const Case cases[] = {
        {3, 4, 0, 0, 982, 1310},     // length 5, dir raw (614, 819)
        {-3, -4, 0, 0, -982, -1310}, // truncation toward zero both ways
        {1, 0, 0, 0, 1638, 0},          {1, 0, 1638, 0, 2621, 0},
        {0, 0, 1000, -1000, 600, -600}, // keeps three fifths
        {0, 0, 4, -4, 2, -2},           {0, 7, 0, 0, 0, 1638},
    };
    for (const Case& c : cases) {
        Unit u(t, Num(0), Num(0), nullptr);
        u.xSpeed = raw(c.startX);
        u.ySpeed = raw(c.startY);
        u.accelerateTowards(c.xs, c.ys);
        EXPECT_EQ(u.xSpeed.data, c.endX) << c.xs << ", " << c.ys << " from " << c.startX;
        EXPECT_EQ(u.ySpeed.data, c.endY) << c.xs << ", " << c.ys << " from " << c.startY;
    }
}

// For the blend above, 4096 is a fixed point, since (3 * 4096 + 8192) / 5 = 4096. From below,
// truncation can stall a few raw units short, for example at 4095 (20477 / 5 = 4095.4). Hence the
// window 4090..4096.
TEST(AccelerateTowards, ConvergesToTopSpeedAlongTheDirection) {
    UnitType t;
    Unit u(t, Num(0), Num(0), nullptr);
    for (int i = 0; i < 100; ++i) {
        u.accelerateTowards(1, 0);
    }
    // The truncating blend settles just below dir * maxSpeed = raw 4096.
    EXPECT_LE(u.xSpeed.data, 4096);
    EXPECT_GE(u.xSpeed.data, 4090);
    EXPECT_EQ(u.ySpeed.data, 0);
}

// ---- repulsion ----------------------------------------------------------------------

TEST_F(UnitTest, RepulsionWorkedExampleToTheRawValue) {
    // minDistance (6 + 6) / 2 + 2 = 8, and the centres are 4 apart. The overlap of raw 4096 times
    // 921 / 1024 is 3684. The direction comes out at raw 1023 rather than 1024, which gives 3680.
    // Each unit is pushed only by its own preUpdate, in opposite directions.
    UnitType t; // size 6
    Unit& left = add(t, 100, 100, red);
    Unit& right = add(t, 104, 100, green);
    left.preUpdate(*world);
    right.preUpdate(*world);
    EXPECT_EQ(left.xSpeed.data, -3680);
    EXPECT_EQ(right.xSpeed.data, 3680);
    EXPECT_EQ(left.ySpeed.data, 0);
    EXPECT_EQ(right.ySpeed.data, 0);
}

// lastX and lastY are what boundingBoxByCamera interpolates from. They must hold the position as
// it stands when preUpdate runs, including moves made by hand.
TEST_F(UnitTest, PreUpdateRemembersThePositionBeforeTheMove) {
    UnitType t;
    Unit& u = add(t, 100, 100, red);
    u.x = Num(130);
    u.y = Num(140);
    u.preUpdate(*world);
    EXPECT_EQ(u.lastX, Num(130));
    EXPECT_EQ(u.lastY, Num(140));
}

TEST_F(UnitTest, BuildingsPushUnitsButAreNeverPushed) {
    UnitType t;
    BuildingType bt; // size 32
    auto* b = new Building(bt, Num(100), Num(100), green);
    world->objects.push_back(b);
    Unit& u = add(t, 110, 100, red);
    // The building runs its own preUpdate first, to show that it keeps its place even when it
    // updates before the unit.
    b->preUpdate(*world);
    u.preUpdate(*world);
    // minDistance (6 + 32) / 2 + 2 = 21, distance 10: speed (11 * 921 / 1024),
    // direction 10 / 10.001.
    EXPECT_EQ(u.xSpeed.data, 10121);
    EXPECT_EQ(u.ySpeed.data, 0);
    EXPECT_EQ(b->x, Num(100));
}

// A push needs a distance strictly below minDistance. At exactly 8 the speed stays 0.
TEST_F(UnitTest, RepulsionIgnoresFarObjectsAndCoincidingCentresAndAddsUp) {
    UnitType t;
    Unit& alone = add(t, 300, 300, red);
    add(t, 308, 300, red); // exactly minDistance (8) away on x: no push
    alone.preUpdate(*world);
    EXPECT_EQ(alone.xSpeed.data, 0);

    // With coinciding centres there is no direction to push along, so neither twin moves.
    Unit& same = add(t, 500, 500, red);
    Unit& twin = add(t, 500, 500, green);
    same.preUpdate(*world);
    twin.preUpdate(*world);
    EXPECT_EQ(same.xSpeed.data, 0);
    EXPECT_EQ(twin.ySpeed.data, 0);

    // Symmetric neighbours cancel, a dead one still pushes.
    Unit& mid = add(t, 100, 500, red);
    add(t, 96, 500, green);
    Unit& dead = add(t, 104, 500, green);
    dead.live = -5;
    mid.preUpdate(*world);
    EXPECT_EQ(mid.xSpeed.data, 0);
    dead.preUpdate(*world);
    EXPECT_GT(dead.xSpeed.data, 0);
}

// ---- update -------------------------------------------------------------------------

TEST_F(UnitTest, FirstUpdateRecordsTheTickOfCreation) {
    // iterationOfCreation stays 0 until the first update, which stamps the world's iteration.
    // Later updates leave it alone.
    UnitType t;
    Unit& u = add(t, 100, 100, red);
    world->iteration = 7;
    u.update(*world);
    EXPECT_EQ(u.iterationOfCreation, 7);
    world->iteration = 8;
    u.update(*world);
    EXPECT_EQ(u.iterationOfCreation, 7);
}

TEST_F(UnitTest, AgeingUsesThePreviousBattleStateAndArmour) {
    struct Case {
        bool inBattle;
        int armor;
        int lost;
    };
    // The default maxLive is 10000. The marching rate divides by movementIterations and the battle
    // rate by fightIterations, and armour is taken off the loss. 500 - 499 = 1 and 50 - 30 = 20.
    // Which rate applies follows inBattle as it was before this update.
    const Case cases[] = {
        {false, 0, 500},                  // 10000 / 20
        {true, 0, 50},                    // 10000 / 200
        {false, 499, 1}, {false, 500, 0}, // armour at the marching rate: never ages
        {true, 30, 20},
    };
    for (const Case& c : cases) {
        UnitType t;
        t.armor = c.armor;
        Unit& u = add(t, 100, 100, red); // no hostile object: it ends in battle
        u.inBattle = c.inBattle;
        world->iteration = 1;
        u.update(*world);
        EXPECT_EQ(10000 - u.live, c.lost) << c.inBattle << " " << c.armor;
        EXPECT_TRUE(u.inBattle);
        // The unit is taken out and freed so that the next case's unit is alone in the world
        // again.
        world->objects.remove(&u);
        delete &u;
    }
}

TEST_F(UnitTest, WithoutHostilesTheUnitSlowsDown) {
    UnitType t;
    Unit& u = add(t, 100, 100, red);
    add(t, 300, 100, red); // own units are no targets
    u.xSpeed = raw(1000);
    u.ySpeed = raw(-500);
    world->iteration = 1;
    u.update(*world);
    EXPECT_TRUE(u.inBattle);
    // The result matches accelerateTowards(0, 0): three fifths of 1000 and of -500. The position
    // then advances by the new speed, not the old one.
    EXPECT_EQ(u.xSpeed.data, 600);
    EXPECT_EQ(u.ySpeed.data, -300);
    EXPECT_EQ(u.x.data, 100 * 1024 + 600);
    EXPECT_EQ(u.y.data, 100 * 1024 - 300);
}

TEST_F(UnitTest, MarchingUnitsSteerByTheirOwnersFlowField) {
    UnitType t;
    Unit& u = add(t, 100, 100, green);
    // This red unit is far beyond the fighting distance, so green keeps marching and steers by its
    // flow field.
    add(t, 400, 400, red); // far away target
    Flow f;
    f.distance = Num(5);
    f.vx = 3;
    f.vy = 4;
    // The grid index is green's place in world.players (1), and the cell is position / 16 = 6. The
    // flow (3, 4) gives the same 982 / 1310 as the accelerateTowards(3, 4) row from rest.
    world->flowfields()[1][100 / 16][100 / 16] = f; // green's grid
    world->iteration = 1;
    u.update(*world);
    EXPECT_FALSE(u.inBattle);
    EXPECT_EQ(u.xSpeed.data, 982);
    EXPECT_EQ(u.ySpeed.data, 1310);
    EXPECT_EQ(u.x.data, 100 * 1024 + 982);
    EXPECT_EQ(u.y.data, 100 * 1024 + 1310);
}

TEST_F(UnitTest, AUnitOfAnUnknownOwnerDoesNotAccelerateOnTheMarch) {
    UnitType t;
    Player stranger({9, 9, 9});
    // The stranger is not among world.players, so no flow grid belongs to it. Its speed is kept as
    // it is, but the position still advances by it.
    Unit& u = add(t, 100, 100, &stranger);
    add(t, 400, 400, red);
    u.xSpeed = raw(1000);
    world->iteration = 1;
    u.update(*world);
    EXPECT_FALSE(u.inBattle);
    EXPECT_EQ(u.xSpeed.data, 1000);
    EXPECT_EQ(u.x.data, 100 * 1024 + 1000);
}

TEST_F(UnitTest, FightingDistanceBoundaries) {
    // Target of size 6 (half 3): a centre distance of 19 is a distance of 16.
    struct Case {
        Num centreDistance;
        bool inBattle;
        bool attacks;
    };
    // Distances are taken to the target's box edge, so a centre distance minus 3 is compared with
    // the default fighting distance of 16. Below 16 means in battle, up to and including 16 means
    // an attack, and beyond that nothing happens.
    const Case cases[] = {
        {Num(18), true, true},
        {Num(19), false, true},           // exactly the fighting distance
        {Num(19) + raw(8), false, false}, // (raw 1 would vanish in the square root)
    };
    for (const Case& c : cases) {
        World w(makePlayers(2));
        w.flowWorker.wait();
        UnitType t;
        t.directDamage = 100;
        auto* u = new Unit(t, Num(100), Num(100), w.players[0]);
        auto* target = new Unit(t, Num(100) + c.centreDistance, Num(100), w.players[1]);
        w.objects.push_back(u);
        w.objects.push_back(target);
        w.iteration = 1;
        u->update(w);
        EXPECT_EQ(u->inBattle, c.inBattle) << c.centreDistance;
        EXPECT_EQ(target->live, c.attacks ? 9900 : 10000) << c.centreDistance;
    }
}

// Target distances: the building at 40 - 16 = 24, the green unit at 25 - 3 = 22, the blue one at
// 25 - 3 = 22. The tie goes to green, which is earlier in the list. The owned neighbour 1 away is
// skipped.
TEST_F(UnitTest, TargetIsTheNearestHostileMeasuredToItsBoxEdge) {
    UnitType t;
    t.directDamage = 10;
    t.fightingDistance = Num(100);
    BuildingType bt; // size 32, half 16
    Unit& u = add(t, 100, 100, red);
    auto* building = new Building(bt, Num(140), Num(100), nullptr); // 40 - 16 = 24
    world->objects.push_back(building);
    Unit& far = add(t, 125, 100, green); // 25 - 3 = 22: nearer
    Unit& tie = add(t, 75, 100, blue);   // 22 as well, later in the list
    add(t, 101, 100, red);               // own: never a target
    world->iteration = 1;
    u.update(*world);
    EXPECT_EQ(far.live, 9990);
    EXPECT_EQ(tie.live, 10000);
    EXPECT_EQ(building->live, 100000);
}

// The unit at (110, 105) lies within the building's half size of 16 on both axes, so its distance
// is 0.
TEST_F(UnitTest, AUnitInsideItsTargetsHalfSizeHasDistanceZero) {
    UnitType t;
    t.directDamage = 10;
    t.fightingDistance = Num(0);
    BuildingType bt;
    auto* building = new Building(bt, Num(100), Num(100), green);
    world->objects.push_back(building);
    Unit& u = add(t, 110, 105, red);
    world->iteration = 1;
    u.update(*world);
    EXPECT_FALSE(u.inBattle);         // 0 is not below a fighting distance of 0
    EXPECT_EQ(building->live, 99990); // but it is within it
}

// The area damage centres on the target and compares centre distances inclusively: 8 and 10 are
// hit, 11 is not. The attacker is also 10 from the target but is spared as an own unit. The target
// takes direct plus area damage, 100 + 40.
TEST_F(UnitTest, AttackDealsDirectAndAreaDamage) {
    UnitType t;
    t.directDamage = 100;
    t.areaDamage = 40;
    t.areaDamageRadius = 10;
    Unit& u = add(t, 100, 100, red);
    Unit& target = add(t, 110, 100, green);
    Unit& near = add(t, 118, 100, blue);     // 8 from the target
    Unit& edge = add(t, 110, 110, green);    // exactly 10 from the target
    Unit& outside = add(t, 121, 100, green); // 11 away
    Unit& own = add(t, 112, 100, red);       // own units are spared
    u.projectileIterationCounter = 0;        // this attack also shoots
    // The generator is copied so that the whole state can be compared afterwards. Any draw, even a
    // discarded one, would make the copies differ.
    const std::mt19937 generatorBefore = world->random;
    world->iteration = 1;
    u.update(*world);
    // Neither the fight nor its shot draws from the match's generator.
    EXPECT_TRUE(generatorBefore == world->random);
    EXPECT_EQ(activeShots(), 1);
    EXPECT_EQ(target.live, 10000 - 140);
    EXPECT_EQ(near.live, 10000 - 40);
    EXPECT_EQ(edge.live, 10000 - 40);
    EXPECT_EQ(outside.live, 10000);
    EXPECT_EQ(own.live, 10000);
}

TEST_F(UnitTest, AUnitThatDiesOfAgeStillStrikesAndSparksOnce) {
    // Not yet in battle, the unit ages by maxLive / movementIterations = 100 / 1, so live drops to
    // 0 in the same update that still carries out its attack (95 left on the target).
    UnitType t;
    t.maxLive = 100;
    t.movementIterations = 1; // the first ageing kills
    t.directDamage = 5;
    Unit& u = add(t, 100, 100, red);
    Unit& target = add(t, 105, 100, green);
    world->iteration = 1;
    u.update(*world);
    EXPECT_LE(u.live, 0);
    EXPECT_EQ(target.live, 95);
    EXPECT_EQ(activeSparks(), 6);
    // Further damage to a dead unit adds no sparks. The six are emitted only at the moment live
    // first drops to 0 or below.
    u.damage(50, green);
    EXPECT_EQ(activeSparks(), 6);
}

TEST_F(UnitTest, SelfSpawnEveryNthUpdateWithInheritedSpeed) {
    UnitType child;
    child.maxSpeed = Num(1);
    UnitType t;
    t.spawnType = &child;
    // The countdown starts at spawnIterations (2). It decrements once per update and spawns when
    // it reaches 0, then restarts at 2. So updates 2 and 4 each add spawnCount = 3 units, giving
    // the list sizes 1, 4, 4, 7.
    t.spawnIterations = 2;
    t.spawnCount = 3;
    Unit& u = add(t, 200, 200, red);
    u.xSpeed = Num(2);
    std::vector<std::size_t> counts;
    for (int i = 1; i <= 4; ++i) {
        world->iteration = i;
        u.update(*world);
        counts.push_back(world->objects.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 4, 4, 7}));
    EXPECT_EQ(u.spawnIterationCounter, 2);
    for (Unit* c : unitsOf(*world)) {
        if (c == &u) {
            continue;
        }
        EXPECT_EQ(c->owner, red);
        EXPECT_EQ(c->type.maxSpeed, Num(1));
        EXPECT_EQ(c->size(), 6);
    }
}

// Both worlds are fresh, so their generators start in the same state. The direct spawnUnits call
// therefore reproduces the update's wave only if the update passes the box grown by 3 and the
// speed as it was before steering changed it.
TEST_F(UnitTest, SelfSpawnPassesTheSpeedTheUnitHasBeforeItsOwnSteering) {
    UnitType child;
    UnitType t;
    t.spawnType = &child;
    t.spawnIterations = 1;
    t.spawnCount = 4;
    Unit& u = add(t, 200, 200, red); // box (197, 197, 6, 6)
    u.xSpeed = Num(2);
    u.ySpeed = raw(-700);
    // The same wave made directly, from a generator in the same state.
    World twin(makePlayers(1));
    twin.flowWorker.wait();
    spawnUnits(twin, child, twin.players[0], SDL_Rect{194, 194, 12, 12}, 4, Num(2), raw(-700));
    world->iteration = 1;
    u.update(*world);
    const auto made = unitsOf(*world);
    const auto expected = unitsOf(twin);
    ASSERT_EQ(made.size(), 5u);
    ASSERT_EQ(expected.size(), 4u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // made[0] is the parent, so the spawned units start at index 1.
        EXPECT_EQ(made[i + 1]->x, expected[i]->x) << i;
        EXPECT_EQ(made[i + 1]->y, expected[i]->y) << i;
        EXPECT_EQ(made[i + 1]->xSpeed, expected[i]->xSpeed) << i;
        EXPECT_EQ(made[i + 1]->ySpeed, expected[i]->ySpeed) << i;
    }
}

TEST_F(UnitTest, SpawnBoxIsTheUnitsBoxGrownByThree) {
    UnitType child;
    UnitType t;
    t.spawnType = &child;
    t.spawnCount = 8;
    // Live 1 aged by 1 / 1 kills the unit, yet the wave still appears. Every spawned unit lands on
    // the border of the box grown by 3, at 194 or 206 = 194 + 12 on some axis.
    t.maxLive = 1;
    t.movementIterations = 1;        // dies in the same update: still spawns
    Unit& u = add(t, 200, 200, red); // box (197, 197, 6, 6), grown (194, 194, 12, 12)
    world->iteration = 1;
    u.update(*world);
    const auto units = unitsOf(*world);
    ASSERT_EQ(units.size(), 9u);
    for (std::size_t i = 1; i < units.size(); ++i) {
        const Unit* c = units[i];
        EXPECT_GE(c->x, Num(194));
        EXPECT_LE(c->x, Num(206));
        EXPECT_GE(c->y, Num(194));
        EXPECT_LE(c->y, Num(206));
        EXPECT_TRUE(c->x == Num(194) || c->x == Num(206) || c->y == Num(194) || c->y == Num(206))
            << c->x << ", " << c->y;
    }
}

TEST_F(UnitTest, WithoutSpawnCountOrIterationsNothingSpawns) {
    UnitType child;
    // A zero period or a zero count disables spawning completely. The countdown is not touched
    // either, so it stays at its start value.
    for (auto [iterations, count] : {std::pair{0, 3}, std::pair{1, 0}}) {
        UnitType t;
        t.spawnType = &child;
        t.spawnIterations = iterations;
        t.spawnCount = count;
        Unit& u = add(t, 200, 200, red);
        const auto before = world->objects.size();
        world->iteration = 1;
        u.update(*world);
        EXPECT_EQ(world->objects.size(), before);
        EXPECT_EQ(u.spawnIterationCounter, iterations); // not counted down
    }
}

TEST_F(UnitTest, ContentWithZeroDivisorsDoesNotAgeOrGrey) {
    UnitType t;
    // Zero divisors skip ageing, so there is no division by zero, and live stays at the maximum of
    // 1. A unit at full life shows its owner's plain colour.
    t.movementIterations = 0;
    t.fightIterations = 0;
    t.maxLive = 1;
    Unit& u = add(t, 100, 100, red);
    world->iteration = 1;
    u.update(*world);
    EXPECT_EQ(u.live, 1);
    const Color c = u.getColor();
    EXPECT_EQ((Pixel{c.r, c.g, c.b}), (Pixel{255, 0, 0}));
}

// ---- projectiles --------------------------------------------------------------------

TEST_F(UnitTest, ShotsOnTheSecondAttackingUpdateAndEveryFifthThen) {
    // The countdown shoots when it is already 0 on entry and then restarts at 4; otherwise it
    // decrements. From 1 the calls go: 0 with no shot, shot, 3, 2, 1, 0, shot. That gives 0, 1, 1,
    // 1, 1, 1, 2.
    UnitType t;
    t.directDamage = 45;    // shot size 3
    t.areaDamageRadius = 0; // burst radius 1
    Unit& u = add(t, 50, 60, red);
    BuildingType bt;
    auto* target = new Building(bt, Num(100), Num(100), green); // box (84, 84, 32, 32)
    world->objects.push_back(target);
    std::vector<int> shotsAfter;
    for (int i = 0; i < 7; ++i) {
        u.maybeAddProjectile(*target);
        shotsAfter.push_back(activeShots());
    }
    EXPECT_EQ(shotsAfter, (std::vector<int>{0, 1, 1, 1, 1, 1, 2}));
    // pos is the slot filled last. The shot runs from the shooter's centre to a point inside the
    // target box 84..115, which is 32 pixels starting at 84.
    const auto& shot = globalProjectileArray.projectiles[globalProjectileArray.pos];
    EXPECT_EQ(shot.startX, Num(50));
    EXPECT_EQ(shot.startY, Num(60));
    EXPECT_GE(shot.endX, Num(84));
    EXPECT_LE(shot.endX, Num(115));
    EXPECT_GE(shot.endY, Num(84));
    EXPECT_LE(shot.endY, Num(115));
    EXPECT_EQ(shot.size, 3);
    EXPECT_EQ(shot.radius, 1);
    EXPECT_EQ((Pixel{shot.color.r, shot.color.g, shot.color.b}), (Pixel{255, 0, 0}));
}

TEST_F(UnitTest, AFullShotPoolKeepsTheCountdownAtZero) {
    // Every slot holds a shot bursting with a radius too small to draw.
    const int now = static_cast<int>(SDL_GetTicks());
    for (auto& p : globalProjectileArray.projectiles) {
        p.active = true;
        p.radius = 0;
        p.startTicks = now - 300;
    }
    globalProjectileArray.pos = 150;
    UnitType t;
    Unit& u = add(t, 50, 60, red);
    Unit& target = add(t, 55, 60, green);
    // The first call counts 1 down to 0. The next two find no free slot, so the countdown stays 0
    // and pos stays 150, which means the very next free slot is used at once.
    u.maybeAddProjectile(target);
    u.maybeAddProjectile(target);
    u.maybeAddProjectile(target);
    EXPECT_EQ(u.projectileIterationCounter, 0);
    EXPECT_EQ(globalProjectileArray.pos, 150);
    // A drawn frame retires two shots, one behind and one ahead of the slot
    // filled last: the search from there takes the one ahead.
    globalProjectileArray.projectiles[10].startTicks = now - 600;
    globalProjectileArray.projectiles[170].startTicks = now - 600;
    globalProjectileArray.updateAndDraw(testRenderer(), Camera{Num(0), Num(0), Num(0), 0});
    // The search starts after pos 150 and finds 170 first. The next one wraps around to 10. After
    // that the pool is full again, and the countdown stays at 0.
    u.maybeAddProjectile(target);
    EXPECT_EQ(u.projectileIterationCounter, 4);
    EXPECT_EQ(globalProjectileArray.pos, 170);
    u.projectileIterationCounter = 0;
    u.maybeAddProjectile(target);
    EXPECT_EQ(globalProjectileArray.pos, 10);
    u.projectileIterationCounter = 0;
    u.maybeAddProjectile(target);
    EXPECT_EQ(u.projectileIterationCounter, 0);
    EXPECT_EQ(globalProjectileArray.pos, 10);
}

TEST(ShotSize, ClampedBetweenTwoAndFive) {
    struct Case {
        int directDamage, areaDamageRadius, size, radius;
    };
    // Size grows with directDamage and is held between 2 and 5. The burst radius is the area
    // radius, at least 1, so 0 and -3 both give 1. A unit without an owner shoots white.
    const Case cases[] = {{0, 0, 2, 1}, {45, 7, 3, 7}, {1000, -3, 5, 1}};
    for (const Case& c : cases) {
        World w(makePlayers(1));
        w.flowWorker.wait();
        globalProjectileArray = zarvo::ProjectileArray{};
        UnitType t;
        t.directDamage = c.directDamage;
        t.areaDamageRadius = c.areaDamageRadius;
        Unit u(t, Num(0), Num(0), nullptr);
        Unit target(t, Num(10), Num(10), w.players[0]);
        u.projectileIterationCounter = 0;
        u.maybeAddProjectile(target);
        const auto& shot = globalProjectileArray.projectiles[globalProjectileArray.pos];
        ASSERT_TRUE(shot.active);
        EXPECT_EQ(shot.size, c.size) << c.directDamage;
        EXPECT_EQ(shot.radius, c.radius) << c.areaDamageRadius;
        EXPECT_EQ((Pixel{shot.color.r, shot.color.g, shot.color.b}), (Pixel{255, 255, 255}));
    }
}

// ---- damage, death and removal ----------------------------------------------------

TEST_F(UnitTest, DamageSubtractsArmourAndSparksAtTheMomentOfDeath) {
    UnitType t;
    t.maxLive = 100;
    t.armor = 10;
    Unit& u = add(t, 100, 100, red);
    // Armour 10 is taken off every hit. A hit of 5 goes away entirely, 60 becomes 50, and a second
    // 50 ends at exactly 0, which counts as death. A hit with no attacker still does damage.
    u.damage(5, green); // absorbed
    EXPECT_EQ(u.live, 100);
    u.damage(60, nullptr);
    EXPECT_EQ(u.live, 50);
    EXPECT_EQ(activeSparks(), 0);
    u.damage(60, green);
    EXPECT_EQ(u.live, 0);
    EXPECT_EQ(activeSparks(), 6);
    // Sparks in the colour after the damage.
    const Color dying = u.getColor();
    const auto& spark = globalColorParticleArray.particles[0];
    EXPECT_EQ((Pixel{spark.color.r, spark.color.g, spark.color.b}),
              (Pixel{dying.r, dying.g, dying.b}));
    // Damage after death changes the spark count no more; the six from the moment of death remain.
    u.damage(60, green);
    EXPECT_EQ(activeSparks(), 6);
}

TEST_F(UnitTest, ToRemovePrintsTheKillLineEachTimeItIsAskedWhileDead) {
    UnitType t;
    Unit& u = add(t, 100, 100, red);
    Unit& neutral = add(t, 200, 100, nullptr);
    testing::internal::CaptureStdout();
    // toRemove is true while live is 0 or below and prints one kill line per call, in the owner's
    // colour, white without an owner. The world's removal therefore prints once for each time it
    // asks.
    EXPECT_FALSE(u.toRemove());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    u.live = 0;
    neutral.live = -3;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(u.toRemove());
    EXPECT_TRUE(u.toRemove());
    EXPECT_TRUE(neutral.toRemove());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unit killed of [255, 0, 0]\nUnit killed of [255, 0, 0]\n"
              "Unit killed of [255, 255, 255]\n");
}

TEST_F(UnitTest, TheWorldRemovesADeadUnitAndPrintsForBothPasses) {
    UnitType t;
    t.maxLive = 100;
    // Aged by 100 / 1 in the first update, the unit dies. The world asks toRemove twice in one
    // tick, giving two lines, and then drops the unit from the list.
    t.movementIterations = 1;
    add(t, 100, 100, blue);
    testing::internal::CaptureStdout();
    world->updateWorld(zarvo::data::Definitions{});
    world->flowWorker.wait();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unit killed of [0, 0, 255]\nUnit killed of [0, 0, 255]\n");
    EXPECT_TRUE(world->objects.empty());
}

TEST_F(UnitTest, ColourGreysOverTheSecondHalfOfLife) {
    UnitType t;
    t.maxLive = 1000;
    struct Case {
        int live;
        Color expected;
    };
    // Colour stays full down to half of maxLive (500). Below that it is degradeColor(base, live,
    // maxLive / 2), which here turns green toward grey.
    const Case cases[] = {
        {1000, {0, 255, 0}},
        {500, {0, 255, 0}},
        {250, zarvo::game::degradeColor({0, 255, 0}, 250, 500)},
        {0, zarvo::game::degradeColor({0, 255, 0}, 0, 500)},
    };
    for (const Case& c : cases) {
        Unit u(t, Num(0), Num(0), green);
        u.live = c.live;
        const Color got = u.getColor();
        EXPECT_EQ((Pixel{got.r, got.g, got.b}), (Pixel{c.expected.r, c.expected.g, c.expected.b}))
            << c.live;
    }
    Unit half(t, Num(0), Num(0), green);
    half.live = 250;
    const Color grey = half.getColor();
    EXPECT_LT(grey.g, 255); // really greyer than full colour
    EXPECT_GT(grey.r, 0);
}

TEST_F(UnitTest, InfluenceIsAPointSourceForHostilePlayersOnly) {
    UnitType t;
    // (100, 200) lies in cell (6, 12) of 16-pixel cells. The unit is a distance-0 source only in
    // the grids of red (0) and blue (2), never in its own (1), and the neighbouring cell (7, 12)
    // is already nonzero.
    add(t, 100, 200, green); // cell (6, 12)
    world->prepareFlowfields();
    const auto& grids = world->flowfields();
    EXPECT_EQ(grids[0][6][12].distance, Num(0));
    EXPECT_NE(grids[1][6][12].distance, Num(0));
    EXPECT_EQ(grids[2][6][12].distance, Num(0));
    EXPECT_NE(grids[0][7][12].distance, Num(0));
    EXPECT_EQ(world->costfield()[6][12], Num(1));
}

TEST_F(UnitTest, FingerprintCoversTheUnitsState) {
    UnitType t;
    Unit& u = add(t, 100, 100, red);
    // A change of a single raw unit in speed, and the inBattle flag, must each alter the
    // fingerprint, or the lockstep checks would miss them.
    const auto before = zarvo::game::fingerprint(*world);
    u.xSpeed = raw(1);
    const auto moved = zarvo::game::fingerprint(*world);
    EXPECT_NE(before, moved);
    u.inBattle = true;
    EXPECT_NE(moved, zarvo::game::fingerprint(*world));
}

// ---- interpolated camera box --------------------------------------------------------

TEST_F(UnitTest, CameraBoxMovesAheadByTheLastTicksMotion) {
    // The box centre is current + (current - last) * ticksForward. At -1 it is (90, 60); at 0 it
    // is (100, 50). At a half it is 100 + 10 * 0.5 = 105 and 50 - 10 * 0.5 = 45, so the left/top
    // is 102, 42.
    UnitType t; // size 6, r 3
    Unit& u = add(t, 100, 50, red);
    u.lastX = Num(90);
    u.lastY = Num(60);
    struct Case {
        Num ticksForward;
        int left, top;
    };
    const Case cases[] = {
        {Num(-1), 87, 57},   // right after the tick: the previous position
        {Num(0), 97, 47},    // one interval later: the current position
        {raw(512), 102, 42}, // overdue: extrapolated along the last step
    };
    for (const Case& c : cases) {
        Camera cam;
        cam.ticksForward = c.ticksForward;
        const SDL_Rect box = u.boundingBoxByCamera(cam);
        EXPECT_EQ(box.x, c.left) << c.ticksForward;
        EXPECT_EQ(box.y, c.top) << c.ticksForward;
        EXPECT_EQ(box.w, 6);
        EXPECT_EQ(box.h, 6);
    }
    Camera zoomed;
    zoomed.x = Num(50);
    zoomed.zoomExp = 10;
    // With a default ticksForward of 0 the world-space left edge is 97, and the camera transforms
    // position and size separately.
    const SDL_Rect box = u.boundingBoxByCamera(zoomed);
    EXPECT_EQ(box.x, zoomed.transformX(Num(97)));
    EXPECT_EQ(box.w, zoomed.transformSize(6));
}

// ---- spawnUnits -----------------------------------------------------------------------

TEST(UniformDouble, MapsTheGeneratorsOutputsBelowTheBound) {
    // The tabulated values are the first outputs of an mt19937 seeded with 1. Each value is lo +
    // (nextafter(hi, 0) - lo) * u / (2^32 - 1). The largest output therefore maps just below hi,
    // so hi itself never comes out, and each call draws exactly once.
    std::mt19937 gen(1);
    const double b = 2.0;
    const double below = std::nextafter(b, 0.0);
    const uint32_t outputs[] = {1791095845u, 4282876139u, 3093770124u};
    for (uint32_t u : outputs) {
        EXPECT_EQ(uniformDouble(gen, 0.0, b), (below * u) / 4294967295.0);
    }
    std::mt19937 again(1);
    const double belowThree = std::nextafter(3.0, 0.0);
    EXPECT_EQ(uniformDouble(again, 1.0, 3.0),
              1.0 + ((belowThree - 1.0) * 1791095845u) / 4294967295.0);
}

TEST_F(UnitTest, SpawnDrawsCountPlusOneValuesAndNothingForZero) {
    UnitType t;
    for (int count : {0, -2, 1, 2, 3, 7}) {
        // A copy of the generator, advanced by count + 1 draws, must equal the world's. That is
        // one shared offset plus one jitter per unit. A zero or negative count draws nothing and
        // adds no units.
        std::mt19937 expected = world->random;
        const auto before = world->objects.size();
        spawnUnits(*world, t, red, SDL_Rect{84, 84, 32, 32}, count);
        if (count > 0) {
            expected.discard(static_cast<unsigned long long>(count) + 1);
        }
        EXPECT_TRUE(expected == world->random) << count;
        EXPECT_EQ(world->objects.size(), before + static_cast<std::size_t>(std::max(count, 0)));
    }
}

TEST_F(UnitTest, SpawnFirstUnitFollowsTheDrawOrder) {
    // Fresh world: the offset takes the first output, the jitter the second.
    UnitType t;
    spawnUnits(*world, t, red, SDL_Rect{84, 84, 32, 32}, 1);
    // The angle is offset + jitter, with the offset in [0, 2π) and the jitter in [0, π). The point
    // is the centre (100, 100) plus 32 (the box width) along that angle, clamped to ±16. That
    // lands it on the box border.
    const double twoPi = 6.283185307179586476925286766559;
    const double offset = (std::nextafter(twoPi, 0.0) * 1791095845u) / 4294967295.0;
    const double jitter = (std::nextafter(twoPi / 2, 0.0) * 4282876139u) / 4294967295.0;
    const double angle = offset + jitter;
    const double ex = 100 + std::clamp(32 * std::cos(angle), -16.0, 16.0);
    const double ey = 100 + std::clamp(32 * std::sin(angle), -16.0, 16.0);
    const auto units = unitsOf(*world);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_NEAR(units[0]->x.data, Num::fromDouble(ex).data, 1);
    EXPECT_NEAR(units[0]->y.data, Num::fromDouble(ey).data, 1);
}

TEST_F(UnitTest, SpawnedUnitsStandOnTheBoxBorderAndMoveOutward) {
    struct Case {
        SDL_Rect box;
        int count;
    };
    const Case cases[] = {
        {{84, 84, 32, 32}, 1},   {{84, 84, 32, 32}, 3},
        {{84, 84, 32, 32}, 12},  {{10, 20, 33, 33}, 16}, // odd width: from box.x to box.x + 32
        {{200, 300, 12, 40}, 9},
    };
    UnitType t;
    t.maxSpeed = Num(3);
    for (const Case& c : cases) {
        World w(makePlayers(1));
        w.flowWorker.wait();
        spawnUnits(w, t, w.players[0], c.box, c.count);
        const auto units = unitsOf(w);
        ASSERT_EQ(units.size(), static_cast<std::size_t>(c.count));
        // For the odd width 33 the centre is 10 + 16 = 26 and the half is 16, so x runs from 10 to
        // 42 = box.x + 32.
        const Num cx = Num(c.box.x + c.box.w / 2);
        const Num cy = Num(c.box.y + c.box.h / 2);
        const Num left = cx - c.box.w / 2, right = cx + c.box.w / 2;
        const Num top = cy - c.box.h / 2, bottom = cy + c.box.h / 2;
        for (const Unit* u : units) {
            EXPECT_EQ(u->owner, w.players[0]);
            EXPECT_GE(u->x, left);
            EXPECT_LE(u->x, right);
            EXPECT_GE(u->y, top);
            EXPECT_LE(u->y, bottom);
            EXPECT_TRUE(u->x == left || u->x == right || u->y == top || u->y == bottom)
                << u->x << ", " << u->y;
            // Twice the top speed (up to truncation), outward.
            const double vx = u->xSpeed.data / 1024.0;
            const double vy = u->ySpeed.data / 1024.0;
            EXPECT_NEAR(std::hypot(vx, vy), 6.0, 0.01);
            // The sign of the speed is checked only for units at least one whole unit off the
            // centre, so units on an axis through the centre are left out.
            if (abs(u->x - cx) >= Num(1)) {
                EXPECT_EQ(vx > 0, u->x > cx);
            }
            if (abs(u->y - cy) >= Num(1)) {
                EXPECT_EQ(vy > 0, u->y > cy);
            }
            // lastX = x - xSpeed makes the camera interpolation show each unit coming from one
            // step further in.
            EXPECT_EQ(u->lastX, u->x - u->xSpeed);
            EXPECT_EQ(u->lastY, u->y - u->ySpeed);
        }
    }
}

TEST_F(UnitTest, SpawnAddsTheInheritedSpeedAndTenSparksPerUnit) {
    UnitType t;
    // The plain world draws from a generator in the same start state, so its positions match. The
    // only change is the added speed (1, raw -300). The particle pool is emptied in between so
    // that only the second wave's 4 * 10 sparks are counted.
    World plain(makePlayers(1));
    plain.flowWorker.wait();
    spawnUnits(plain, t, plain.players[0], SDL_Rect{84, 84, 32, 32}, 4);
    globalColorParticleArray = zarvo::ColorParticleArray{};
    spawnUnits(*world, t, red, SDL_Rect{84, 84, 32, 32}, 4, Num(1), raw(-300));
    EXPECT_EQ(activeSparks(), 40);
    const auto a = unitsOf(plain);
    const auto b = unitsOf(*world);
    ASSERT_EQ(b.size(), 4u);
    for (std::size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(b[i]->x, a[i]->x);
        EXPECT_EQ(b[i]->y, a[i]->y);
        EXPECT_EQ(b[i]->xSpeed, a[i]->xSpeed + Num(1));
        EXPECT_EQ(b[i]->ySpeed, a[i]->ySpeed + raw(-300));
    }
    const auto& spark = globalColorParticleArray.particles[0];
    EXPECT_EQ((Pixel{spark.color.r, spark.color.g, spark.color.b}), (Pixel{255, 0, 0}));
    EXPECT_EQ(spark.posX, b[0]->x);
    EXPECT_EQ(spark.posY, b[0]->y);
}

TEST_F(UnitTest, SpawnedUnitsJoinTheListAtTheBackAndWaitForTheNextTick) {
    UnitType child;
    UnitType t;
    t.spawnType = &child;
    t.spawnCount = 2;
    Unit& parent = add(t, 300, 300, red);
    // The default period spawns in the first update. updateWorld numbers that tick 1 and appends
    // the two children behind the parent. They are not updated in that tick, so their
    // iterationOfCreation is still 0.
    world->updateWorld(zarvo::data::Definitions{});
    world->flowWorker.wait();
    const auto units = unitsOf(*world);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], &parent);
    EXPECT_EQ(units[1]->iterationOfCreation, 0); // not updated in the tick that made it
    EXPECT_EQ(units[2]->iterationOfCreation, 0);
    EXPECT_EQ(parent.iterationOfCreation, 1);
}

// Two worlds driven alike stay bit-identical, tick after tick, through
// activations, spawns, fights, deaths and captures.
TEST(Lockstep, TwoWorldsDrivenAlikeKeepEqualFingerprints) {
    UnitType soldier;
    soldier.size = 5;
    soldier.maxSpeed = Num::fromDouble(2.5);
    soldier.directDamage = 300;
    soldier.areaDamage = 50;
    soldier.areaDamageRadius = 12;
    soldier.movementIterations = 60;
    // The breeder spawns one soldier every tenth update. The factory spawns breeders, can be taken
    // over, and turns into a ruin (maxLive 2000) when destroyed, which is how the final check
    // knows the middle factory fell.
    UnitType breeder = soldier;
    breeder.spawnType = &soldier;
    breeder.spawnIterations = 10;
    breeder.spawnCount = 1;
    BuildingType ruin;
    ruin.maxLive = 2000;
    BuildingType factory;
    factory.maxLive = 3000;
    factory.maxDevelopment = 8;
    factory.spawnType = &breeder;
    factory.spawnCount = 5;
    factory.destroyTo = &ruin;
    factory.overtakable = true;

    // Both worlds are built by the same function from the same types, so they start from equal
    // states and equal generators.
    auto build = [&] {
        auto w = std::make_unique<World>(makePlayers(2));
        w->objects.push_back(new Building(factory, 10, 8, w->players[0]));
        w->objects.push_back(new Building(factory, 38, 28, w->players[1]));
        w->objects.push_back(new Building(factory, 25, 12, nullptr));
        return w;
    };
    auto a = build();
    auto b = build();
    zarvo::data::Definitions defs;
    defs.playerInfo.baseIncome = 5;
    // Stdout is captured so that the kill lines printed by toRemove can be checked afterwards.
    testing::internal::CaptureStdout();
    std::vector<std::uint64_t> prints;
    // Each tick updates both worlds with the same activation calls. Both are fingerprinted only
    // after each flow worker has been waited on, and the workers are restarted after the
    // comparison.
    for (int tick = 0; tick < 120; ++tick) {
        for (World* w : {a.get(), b.get()}) {
            w->tryActivation(160, 128, w->players[0]);
            w->tryActivation(608, 448, w->players[1]);
            w->updateWorld(defs);
        }
        a->flowWorker.wait();
        b->flowWorker.wait();
        const auto fa = zarvo::game::fingerprint(*a);
        ASSERT_EQ(fa, zarvo::game::fingerprint(*b)) << "tick " << tick;
        prints.push_back(fa);
        a->flowWorker.startWork();
        b->flowWorker.startWork();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unit killed of"), std::string::npos);
    EXPECT_NE(prints.front(), prints.back());
    // The neutral factory in the middle was fought over and captured.
    const auto* middle = dynamic_cast<const Building*>(*std::next(a->objects.begin(), 2));
    ASSERT_NE(middle, nullptr);
    EXPECT_NE(middle->owner, nullptr);
    EXPECT_EQ(middle->type.maxLive, 2000);
}

// ---- drawing --------------------------------------------------------------------------

// Writes a 3 x 2 sheet of 13 x 13 cells: lower-left white, upper-left
// transparent with an opaque blue left part of 6 columns, the other cells
// green.
void writeSheet(const std::filesystem::path& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 39, 26, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    // The fill order matters: the transparent upper-left fill must come before the blue mark, or
    // it would wipe the mark out.
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 255, 0, 255));
    SDL_Rect lower{0, 13, 13, 13};
    SDL_FillRect(s, &lower, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    SDL_Rect upper{0, 0, 13, 13};
    SDL_FillRect(s, &upper, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    SDL_Rect mark{0, 0, 6, 13};
    SDL_FillRect(s, &mark, SDL_MapRGBA(s->format, 0, 0, 255, 255));
    ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

class UnitDrawTest : public UnitTest {
  protected:
    void SetUp() override {
        UnitTest::SetUp();
        // The pictures are written under the names used as graphicName below. The target is
        // cleared to black, so any pixel that was not drawn reads (0, 0, 0).
        display = testRenderer();
        writePng(scratchDir() / "data" / "unit_test_single.png", 4, 6, {255, 255, 255});
        writeSheet(scratchDir() / "data" / "unit_test_sheet.png");
        clear(display, {0, 0, 0});
    }

    SDL_Renderer* display = nullptr;
};

TEST_F(UnitDrawTest, SinglePictureIsTintedAndCentredAtItsSizeTimesTheZoom) {
    UnitType t;
    t.graphicName = "unit_test_single";
    // The box (10, 10, 6, 6) has its centre at (13, 13). The 4 x 6 picture at zoom 1 covers x 13 -
    // 2 .. 14 and y 13 - 3 .. 15, tinted red from white.
    drawUnit(display, t, SDL_Rect{10, 10, 6, 6}, {255, 0, 0}, Num(1));
    // 4 x 6 centred on (13, 13): (11, 10) .. (14, 15)
    EXPECT_EQ(pixelAt(display, 11, 10), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(display, 14, 15), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(display, 10, 12), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, 15, 12), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, 12, 16), (Pixel{0, 0, 0}));

    // At zoom 2 the picture is 8 x 12, centred on (100, 100), and covers x 96..103 and y 94..105.
    drawUnit(display, t, SDL_Rect{100, 100, 0, 0}, {0, 255, 0}, Num(2)); // 8 x 12
    EXPECT_EQ(pixelAt(display, 96, 94), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(display, 103, 105), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(display, 104, 100), (Pixel{0, 0, 0}));
}

TEST_F(UnitDrawTest, SheetDrawsTheTintedBaseAndTheOverlayInItsOwnColours) {
    UnitType t;
    t.graphicName = "unit_test_sheet";
    t.graphicType = 1;
    // Cells 13 x 13: zoom 10 times the cell, then a tenth, is 13 x 13 again
    // (a tenth of the cell first would give 10 x 10).
    drawUnit(display, t, SDL_Rect{50, 50, 20, 20}, {255, 0, 0}, Num(10));
    // Drawn at (54, 54) .. (66, 66): the overlay's blue left part over
    // columns 54 .. 59, the base in red to the right of it.
    EXPECT_EQ(pixelAt(display, 54, 54), (Pixel{0, 0, 255}));
    EXPECT_EQ(pixelAt(display, 59, 66), (Pixel{0, 0, 255}));
    EXPECT_EQ(pixelAt(display, 60, 54), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(display, 66, 66), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(display, 67, 60), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, 60, 67), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, 53, 60), (Pixel{0, 0, 0}));
    // The shared texture is left untinted.
    SDL_Texture* tex = zarvo::game::getTextureOnce(display, "unit_test_sheet");
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetTextureColorMod(tex, &r, &g, &b);
    EXPECT_EQ((Pixel{r, g, b}), (Pixel{255, 255, 255}));
}

TEST_F(UnitDrawTest, UnitDrawsAtItsInterpolatedBoxInItsColour) {
    UnitType t;
    t.graphicName = "unit_test_single";
    Unit& u = add(t, 100, 100, blue);
    u.lastX = Num(80);
    u.lastY = Num(100);
    Camera cam;
    cam.ticksForward = Num(-1); // drawn at the previous position, box (77, 97, 6, 6)
    // At -1 the unit is drawn at its last position (80, 100). The 4 x 6 picture covers x 78..81
    // and y 97..102, while the current position stays black.
    u.draw(display, *world, cam);
    EXPECT_EQ(pixelAt(display, 78, 97), (Pixel{0, 0, 255}));
    EXPECT_EQ(pixelAt(display, 98, 97), (Pixel{0, 0, 0}));

    UnitType plain;
    // A type without a graphicName is drawn as a filled 6 x 6 box in getColor. Live 2000 is below
    // half of the default 10000, so the colour is already greyed. The box spans 197..202.
    Unit& box = add(plain, 200, 200, green);
    box.live = 2000; // greyed
    box.draw(display, *world, Camera{});
    const Color c = box.getColor();
    EXPECT_EQ(pixelAt(display, 197, 197), (Pixel{c.r, c.g, c.b}));
    EXPECT_EQ(pixelAt(display, 202, 202), (Pixel{c.r, c.g, c.b}));
    EXPECT_EQ(pixelAt(display, 203, 203), (Pixel{0, 0, 0}));
}

} // namespace
