// Buildings: income, stun, development and power waves, activation, damage and
// capture, flow-field influence, drawing, and the placement rule.

#include "support/gamebase_fixtures.hpp"

#include "zarvo/game/building.hpp"
#include "zarvo/game/unit.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gamebase_test;
using zarvo::Camera;
using zarvo::data::BuildingType;
using zarvo::data::Definitions;
using zarvo::data::UnitType;
using zarvo::game::Building;
using zarvo::game::canBuild;
using zarvo::game::Unit;

// The three-player world with helpers to add start buildings and to run a
// building's update at a chosen tick counter.
class BuildingTest : public ThreePlayerWorldTest {
  protected:
    // The Num overload of the constructor takes world coordinates; the returned reference lets a
    // test adjust the building after it joins the world.
    Building& add(const BuildingType& type, int x, int y, Player* owner) {
        auto* b = new Building(type, Num(x), Num(y), owner);
        world->objects.push_back(b);
        return *b;
    }

    // The iteration is set first because the building's update reads the world's tick counter to
    // schedule its income and its develop steps under stun.
    void updateAt(Building& b, int iteration) {
        world->iteration = iteration;
        b.update(*world);
    }

    // Buildings and units share the object list, so units are picked out by dynamic_cast.
    int countUnits() const {
        int n = 0;
        for (const GameObject* o : world->objects) {
            n += dynamic_cast<const Unit*>(o) != nullptr ? 1 : 0;
        }
        return n;
    }
};

// The comparison covers the r, g and b channels only.
bool sameColor(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST_F(BuildingTest, ConstructorsPlaceTheCentreAndStartFresh) {
    BuildingType t;
    t.maxLive = 500;
    // The int overload takes cell coordinates and multiplies them by 16: 5 gives 80 and 7 gives
    // 112. Life starts at the type's maxLive.
    const Building cell(t, 5, 7, red);
    EXPECT_EQ(cell.x, Num(80));
    EXPECT_EQ(cell.y, Num(112));
    EXPECT_EQ(cell.live, 500);
    EXPECT_EQ(cell.development, 0);
    EXPECT_EQ(cell.stunned, 0);
    EXPECT_FALSE(cell.activated);
    EXPECT_EQ(cell.owner, red);
    EXPECT_FALSE(cell.toRemove());
}

// Income is paid only on every tenth tick, so 25 ticks pay exactly twice: on 10 and 20.
TEST_F(BuildingTest, IncomeArrivesOnTicksTenAndTwentyOfTheWorld) {
    BuildingType t;
    t.income = 7;
    add(t, 400, 150, red);
    Definitions defs; // no base income
    std::vector<int> paidOn;
    for (int tick = 1; tick <= 25; ++tick) {
        const int before = red->money;
        world->updateWorld(defs);
        // The flow worker is waited on after each tick, before money is compared or the next tick
        // runs.
        world->flowWorker.wait();
        if (red->money != before) {
            EXPECT_EQ(red->money - before, 7);
            paidOn.push_back(world->iteration);
        }
    }
    EXPECT_EQ(paidOn, (std::vector<int>{10, 20}));
    EXPECT_EQ(green->money, 0);
}

TEST_F(BuildingTest, IncomeNeedsAnOwnerAndNoStun) {
    BuildingType t;
    t.income = 7;
    // A stunned building earns nothing even on an income tick.
    Building& stunned = add(t, 100, 100, red);
    stunned.stunned = 5;
    updateAt(stunned, 10);
    EXPECT_EQ(red->money, 0);
    // The stun is read before this tick's count-down: a last stun tick still
    // earns nothing.
    Building& lastStunTick = add(t, 100, 200, red);
    lastStunTick.stunned = 1;
    updateAt(lastStunTick, 20);
    EXPECT_EQ(lastStunTick.stunned, 0);
    EXPECT_EQ(red->money, 0);

    // A neutral building pays no one. Its life of 50 rises to 70 under the default type's
    // regeneration.
    Building& neutral = add(t, 200, 100, nullptr);
    neutral.live = 50;
    updateAt(neutral, 10);
    EXPECT_EQ(red->money + green->money + blue->money, 0);
    EXPECT_EQ(neutral.live, 70); // a neutral building still regenerates
}

// Money saturates at both ends of the int range: income never carries it past
// the top (nor upkeep, a negative income, past the bottom), and activation
// costs marked in one tick, each affordable alone, stop at the bottom.
TEST_F(BuildingTest, IncomeAndActivationCostsSaturateTheMoney) {
    constexpr int top = std::numeric_limits<int>::max();
    constexpr int bottom = std::numeric_limits<int>::min();
    BuildingType rich;
    rich.income = top;
    Building& earner = add(rich, 100, 100, red);
    // top - 3 plus an income of top clamps to top rather than wrapping, and stays there on the
    // next payment.
    red->money = top - 3;
    updateAt(earner, 10);
    EXPECT_EQ(red->money, top);
    updateAt(earner, 20);
    EXPECT_EQ(red->money, top);

    BuildingType upkeep;
    upkeep.income = bottom;
    Building& drain = add(upkeep, 200, 100, green);
    // -5 plus an upkeep of INT_MIN clamps to INT_MIN.
    green->money = -5;
    updateAt(drain, 10);
    EXPECT_EQ(green->money, bottom);

    BuildingType dear;
    // maxDevelopment 0 makes a fresh building fully developed, so activation is possible at once.
    dear.maxDevelopment = 0;
    dear.activationCost = top;
    blue->money = top;
    std::vector<Building*> marked;
    // Each activation prints "Activated"; the output is captured only to keep it off the console.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        Building& b = add(dear, 100 + 100 * i, 400, blue);
        b.activate(*world);
        EXPECT_TRUE(b.activated);
        marked.push_back(&b);
    }
    testing::internal::GetCapturedStdout();
    // Money is checked when activating but paid on the building's update. Blue pays top three
    // times from top: 0, then 0 - top = -top, then -top - top saturates at INT_MIN.
    const int expected[] = {0, -top, bottom};
    for (int i = 0; i < 3; ++i) {
        updateAt(*marked[static_cast<std::size_t>(i)], 1);
        EXPECT_EQ(blue->money, expected[i]) << "activation " << i;
    }
}

// While stunned, the building develops only on ticks divisible by 4 and does not regenerate. The
// stun is read before it counts down, so tick 4, whose stun drops from 1 to 0, develops but still
// does not regenerate. From tick 5 on it develops every tick and gains 20 life.
TEST_F(BuildingTest, StunCountsDownDevelopsEveryFourthTickAndBlocksRegeneration) {
    BuildingType t;
    t.maxLive = 1000;
    t.regen = 20;
    t.maxDevelopment = 100;
    Building& b = add(t, 100, 100, red);
    b.live = 500;
    b.stunned = 4;
    struct Step {
        int iteration, stunned, development, live;
    };
    const Step steps[] = {
        {1, 3, 0, 500}, {2, 2, 0, 500}, {3, 1, 0, 500}, {4, 0, 1, 500}, // develops on tick 4
        {5, 0, 2, 520}, {6, 0, 3, 540},                                 // free again
    };
    for (const Step& s : steps) {
        updateAt(b, s.iteration);
        EXPECT_EQ(b.stunned, s.stunned) << "tick " << s.iteration;
        EXPECT_EQ(b.development, s.development) << "tick " << s.iteration;
        EXPECT_EQ(b.live, s.live) << "tick " << s.iteration;
    }
}

TEST_F(BuildingTest, RegenerationStopsAtFullLife) {
    BuildingType t;
    t.maxLive = 1000;
    t.regen = 30;
    Building& b = add(t, 100, 100, red);
    b.live = 985;
    // 985 + 30 is capped at maxLive: 1000.
    updateAt(b, 1);
    EXPECT_EQ(b.live, 1000);
}

// A wave is made on the develop step that brings development to maxDevelopment - 6. For
// maxDevelopment 10 that is step 4; for 7 it is step 1. Types with 6 or 0 start at or above that
// level and never reach it by developing. The default of -1 never develops.
TEST_F(BuildingTest, PowerWaveMarksTheStepSixBeforeFullDevelopment) {
    struct Case {
        int maxDevelopment;
        int steps;
        std::vector<int> waveAfterStep; // 1-based develop steps that made a wave
    };
    const Case cases[] = {
        {-1, 10, {}},              // the default: never a wave
        {0, 10, {}},  {6, 10, {}}, // already at the wave level from the start
        {7, 10, {1}}, {10, 12, {4}},
    };
    for (const Case& c : cases) {
        BuildingType t;
        t.maxDevelopment = c.maxDevelopment;
        // A new building is added per case; only it is updated, so the buildings from earlier
        // cases stay idle.
        Building& b = add(t, 100, 100, red);
        world->powerWaves.clear();
        std::vector<int> waves;
        for (int step = 1; step <= c.steps; ++step) {
            const std::size_t before = world->powerWaves.size();
            updateAt(b, step);
            if (world->powerWaves.size() != before) {
                waves.push_back(step);
            }
        }
        EXPECT_EQ(waves, c.waveAfterStep) << "maxDevelopment " << c.maxDevelopment;
        if (c.maxDevelopment == -1) {
            EXPECT_EQ(b.development, -1);
            EXPECT_FALSE(b.isActivatable(*world));
        }
    }
}

TEST_F(BuildingTest, PowerWaveCarriesTheUngreyedOwnerColourAndTheBuildingsGeometry) {
    BuildingType t;
    t.maxDevelopment = 7;
    t.size = 33;
    Building& b = add(t, 0, 0, red);
    b.x = Num::fromDouble(200.75);
    b.y = Num::fromDouble(99.5);
    // Tick 4 is divisible by 4, so the stunned building still develops and makes the wave. The
    // wave takes the owner's plain colour, not the greyed colour used when a stunned building is
    // drawn.
    b.stunned = 20; // develops only on ticks divisible by 4, still makes the wave
    updateAt(b, 4);
    ASSERT_EQ(world->powerWaves.size(), 1u);
    const auto& w = world->powerWaves[0];
    EXPECT_TRUE(sameColor(w.color, red->color));
    // The centre is truncated: 200.75 gives 200 and 99.5 gives 99. minSize is half the size, 33 /
    // 2 = 16.
    EXPECT_EQ(w.centerX, 200);
    EXPECT_EQ(w.centerY, 99);
    EXPECT_EQ(w.minSize, 16);
    EXPECT_FLOAT_EQ(w.speed, 0.04f);
    EXPECT_EQ(w.thickness, 10);

    BuildingType n;
    n.maxDevelopment = 7;
    Building& neutral = add(n, 300, 100, nullptr);
    // On tick 5 the unstunned neutral building reaches 1 = 7 - 6, the wave level, yet adds no
    // wave.
    updateAt(neutral, 5);
    EXPECT_EQ(world->powerWaves.size(), 1u); // a neutral building makes no wave
}

// A fully developed red building of type `base` that turns into `next` when
// activated and releases three units.
class ActivationTest : public BuildingTest {
  protected:
    // base takes 10 develop steps to mature, costs 100, releases three units of size 6 and turns
    // into next.
    void SetUp() override {
        BuildingTest::SetUp();
        unit.size = 6;
        next.maxLive = 4000;
        next.maxDevelopment = 50;
        base.maxLive = 1000;
        base.maxDevelopment = 10;
        base.activationCost = 100;
        base.spawnType = &unit;
        base.spawnCount = 3;
        base.developTo = &next;
    }

    Building& developed() {
        Building& b = add(base, 400, 150, red);
        // Development is set straight to the type's maximum, which makes the building activatable.
        b.development = 10;
        return b;
    }

    UnitType unit;
    BuildingType next;
    BuildingType base;
};

TEST_F(ActivationTest, TooLittleMoneyPrintsAndChangesNothing) {
    Building& b = developed();
    red->money = 99;
    testing::internal::CaptureStdout();
    b.activate(*world);
    // "Activated" is printed even when the activation is refused; here 99 is below the cost of
    // 100.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Activated\n");
    EXPECT_FALSE(b.activated);
    EXPECT_EQ(b.development, 10);
}

// Development 9 is one short of 10, and the neutral building has no owner to pay; both are
// refused.
TEST_F(ActivationTest, NotFullyDevelopedOrNeutralIsNotActivated) {
    Building& young = developed();
    young.development = 9;
    red->money = 1000;
    Building& neutral = add(base, 200, 150, nullptr);
    neutral.development = 10;
    testing::internal::CaptureStdout();
    young.activate(*world);
    neutral.activate(*world);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Activated\nActivated\n");
    EXPECT_FALSE(young.activated);
    EXPECT_FALSE(neutral.activated);
}

TEST_F(ActivationTest, NextUpdatePaysReleasesTheWaveAndChangesType) {
    Building& b = developed();
    b.live = 600;
    b.stunned = 0;
    red->money = 100;
    testing::internal::CaptureStdout();
    b.activate(*world);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(b.activated);
    // activate only marks the building and resets its development; payment, units and the type
    // change wait for the next update.
    EXPECT_EQ(b.development, 0); // reset at once

    red->money = 30; // fell below the cost meanwhile: paid anyway
    const std::size_t before = world->objects.size();
    updateAt(b, 1);
    // The cost is taken without checking the balance again: 30 - 100 = -70.
    EXPECT_EQ(red->money, -70);
    EXPECT_EQ(world->objects.size(), before + 3);
    EXPECT_EQ(countUnits(), 3);
    for (const GameObject* o : world->objects) {
        if (const auto* u = dynamic_cast<const Unit*>(o)) {
            EXPECT_EQ(u->owner, red);
            // On the border of the building's box (384 .. 416).
            const bool onVertical = u->x == Num(384) || u->x == Num(416);
            // The building's box is 400 ± 16 by 150 ± 16, so each unit must sit on one of its
            // edges.
            const bool onHorizontal = u->y == Num(134) || u->y == Num(166);
            EXPECT_TRUE(onVertical || onHorizontal) << u->x << ", " << u->y;
        }
    }
    EXPECT_EQ(b.type.maxLive, 4000);
    // After the type change, life is refilled to the new type's maxLive.
    EXPECT_EQ(b.live, 4000);
    EXPECT_EQ(b.type.maxDevelopment, 50);
    EXPECT_EQ(b.development, 1); // developed once under the old type first
    EXPECT_FALSE(b.activated);

    // Nothing more happens on the following update.
    updateAt(b, 2);
    EXPECT_EQ(red->money, -70);
    EXPECT_EQ(countUnits(), 3);
}

TEST_F(ActivationTest, AStunnedBuildingStillCarriesOutItsActivation) {
    Building& b = developed();
    red->money = 100;
    testing::internal::CaptureStdout();
    b.activate(*world);
    testing::internal::GetCapturedStdout();
    // Stunning a marked building does not stop its activation.
    b.stunned = 15; // hit after the activation was marked
    updateAt(b, 3);
    EXPECT_EQ(red->money, 0);
    EXPECT_EQ(countUnits(), 3);
    EXPECT_EQ(b.type.maxLive, 4000);
    EXPECT_FALSE(b.activated);
    EXPECT_EQ(b.stunned, 14);    // the type change leaves the stun alone
    // The stun counts down from 15 to 14. Tick 3 is not divisible by 4, so a stunned building
    // takes no develop step.
    EXPECT_EQ(b.development, 0); // no develop step: stunned on a tick not divisible by 4
}

TEST_F(ActivationTest, WithoutSpawnTypeOnlyCostAndTypeChangeApply) {
    base.spawnType = nullptr;
    Building& b = developed();
    red->money = 100;
    testing::internal::CaptureStdout();
    b.activate(*world);
    testing::internal::GetCapturedStdout();
    updateAt(b, 1);
    EXPECT_EQ(red->money, 0);
    EXPECT_EQ(countUnits(), 0);
    EXPECT_EQ(b.type.maxLive, 4000);
}

TEST_F(ActivationTest, WithoutDevelopToTheTypeStaysAndDevelopmentRestarts) {
    // Without developTo the activation keeps the type, so life is not refilled. Life regenerates
    // 600 to 620, and development restarts from 0 to 1. That is 7 - 6, the wave level.
    base.developTo = nullptr;
    base.maxDevelopment = 7; // the restart's first step is also the wave step
    Building& b = developed();
    b.development = 7;
    b.live = 600;
    red->money = 100;
    testing::internal::CaptureStdout();
    b.activate(*world);
    testing::internal::GetCapturedStdout();
    world->powerWaves.clear();
    updateAt(b, 1);
    EXPECT_EQ(b.type.maxLive, 1000);
    EXPECT_EQ(b.live, 620); // regenerated, not refilled
    EXPECT_EQ(b.development, 1);
    EXPECT_EQ(world->powerWaves.size(), 1u);
    EXPECT_EQ(countUnits(), 3);
}

TEST_F(ActivationTest, TryActivationReachesTheOwnersBuildingOnly) {
    Building& b = developed();
    red->money = 100;
    green->money = 100;
    testing::internal::CaptureStdout();
    // A click on another player's building reaches no building, so nothing is printed.
    world->tryActivation(400, 150, green);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(b.activated);
    testing::internal::CaptureStdout();
    // The box covers pixels 384 .. 415 and 134 .. 165, so 415, 165 is its last pixel.
    world->tryActivation(415, 165, red); // last pixel of the box
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Activated\n");
    EXPECT_TRUE(b.activated);
}

// Life falls by the amount minus armour, never by less than zero. Every hit, even one fully
// absorbed or of zero, raises the stun to at least 15 and leaves a longer stun as it is.
TEST_F(BuildingTest, DamageSubtractsArmourAndStunsForAtLeastFifteenTicks) {
    struct Case {
        int armor, amount, stunnedBefore, live, stunned;
    };
    const Case cases[] = {
        {0, 100, 0, 900, 15},    {30, 100, 0, 930, 15},
        {200, 100, 0, 1000, 15},                       // absorbed, still stunned
        {0, 0, 3, 1000, 15},     {0, 10, 40, 990, 40}, // a longer stun stays
    };
    for (const Case& c : cases) {
        BuildingType t;
        t.maxLive = 1000;
        t.armor = c.armor;
        Building& b = add(t, 100, 100, red);
        b.stunned = c.stunnedBefore;
        b.damage(c.amount, green);
        EXPECT_EQ(b.live, c.live) << c.armor << " " << c.amount;
        EXPECT_EQ(b.stunned, c.stunned) << c.armor << " " << c.amount;
        EXPECT_FALSE(b.toRemove());
        // Each case ends stunned, so the building's colour is the owner's colour greyed by 1 / 3.
        EXPECT_TRUE(sameColor(b.getColor(), zarvo::game::degradeColor(red->color, 1, 3)));
    }
}

// Without destroyTo, life may go negative; the building is then marked for removal and keeps its
// owner.
TEST_F(BuildingTest, DestructionWithoutDestroyToLeavesItForRemoval) {
    BuildingType t;
    t.maxLive = 100;
    Building& b = add(t, 100, 100, red);
    b.damage(150, green);
    EXPECT_EQ(b.live, -50);
    EXPECT_TRUE(b.toRemove());
    EXPECT_EQ(b.owner, red);
}

// At zero life a building with destroyTo takes the new type. It gets that type's full life, size
// and box, and its development restarts, while its stun stays. Only an overtakable type passes it
// to the attacker's owner.
TEST_F(BuildingTest, DestructionTurnsIntoDestroyToAndOvertakableChangesHands) {
    BuildingType ruin;
    ruin.maxLive = 300;
    ruin.size = 48;
    for (bool overtakable : {true, false}) {
        BuildingType t;
        t.maxLive = 100;
        t.maxDevelopment = 20;
        t.destroyTo = &ruin;
        t.overtakable = overtakable;
        Building& b = add(t, 100, 100, red);
        b.development = 12;
        b.stunned = 30;
        b.damage(100, green);
        EXPECT_EQ(b.owner, overtakable ? green : red);
        EXPECT_EQ(b.type.maxLive, 300);
        EXPECT_EQ(b.live, 300);
        EXPECT_EQ(b.development, 0);
        EXPECT_EQ(b.stunned, 30);
        EXPECT_EQ(b.size(), 48); // the size follows the type
        EXPECT_EQ(b.boundingBox().w, 48);
        EXPECT_FALSE(b.toRemove());
    }
}

// The unit's update deals its direct damage to the building 20 above it. The building is destroyed
// and turns into the ruin, now owned by the unit's owner.
TEST_F(BuildingTest, UnitsThatDestroyAnOvertakableBuildingCaptureItForTheirOwner) {
    BuildingType ruin;
    ruin.maxLive = 5000;
    BuildingType t;
    t.maxLive = 100;
    t.destroyTo = &ruin;
    t.overtakable = true;
    Building& b = add(t, 300, 100, nullptr);
    UnitType soldier;
    soldier.directDamage = 150;
    auto* u = new Unit(soldier, Num(300), Num(120), blue);
    world->objects.push_back(u);
    world->iteration = 1;
    u->update(*world);
    EXPECT_EQ(b.owner, blue);
    EXPECT_EQ(b.live, 5000);
    EXPECT_GE(b.stunned, 15);
}

// Flow cells are 16 pixels. Box 84 .. 115 spans cells 84 / 16 = 5 to 115 / 16 = 7.
TEST_F(BuildingTest, InfluenceMarksHostileGridsAndRaisesTheCost) {
    BuildingType t; // size 32: box (84, 84, 32, 32) touches cells 5 .. 7
    add(t, 100, 100, green);
    add(t, 300, 300, nullptr);
    world->prepareFlowfields();
    const auto& grids = world->flowfields();
    const auto& cost = world->costfield();
    for (int cx : {5, 6, 7}) {
        for (int cy : {5, 6, 7}) {
            // A building is a goal, distance 0, in each hostile player's grid and raises the
            // shared cost to 2 over its cells. Cost stays 1 just outside them.
            EXPECT_EQ(grids[0][cx][cy].distance, Num(0));
            EXPECT_NE(grids[1][cx][cy].distance, Num(0)) << "own grid untouched";
            EXPECT_EQ(grids[2][cx][cy].distance, Num(0));
            EXPECT_EQ(cost[cx][cy], Num(2));
        }
    }
    EXPECT_EQ(cost[4][5], Num(1));
    EXPECT_EQ(cost[8][5], Num(1));
    EXPECT_EQ(cost[5][8], Num(1));
    // The neutral building (cells 17 .. 19 since 284 / 16 = 17, 315 / 16 = 19)
    // is a goal for everybody.
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(grids[p][17][17].distance, Num(0));
        EXPECT_EQ(grids[p][19][19].distance, Num(0));
    }
}

// Development and stun are both part of a building's lockstep state.
TEST_F(BuildingTest, FingerprintFollowsTheBuildingsState) {
    BuildingType t;
    Building& b = add(t, 100, 100, red);
    const auto before = zarvo::game::fingerprint(*world);
    b.development = 3;
    const auto developed = zarvo::game::fingerprint(*world);
    EXPECT_NE(before, developed);
    b.stunned = 1;
    EXPECT_NE(developed, zarvo::game::fingerprint(*world));
}

// ---- drawing ----------------------------------------------------------------------

class BuildingDrawTest : public BuildingTest {
  protected:
    void SetUp() override {
        BuildingTest::SetUp();
        display = testRenderer();
        // White pictures make the tint show as the owner's colour itself.
        writePng(scratchDir() / "data" / "building_test_plain.png", 20, 12, {255, 255, 255});
        // Not a multiple of 10: a tenth is 20 x 12, cut before the zoom.
        writePng(scratchDir() / "data" / "building_test_tenth.png", 205, 125, {255, 255, 255});
        clear(display, {0, 0, 0});
    }

    SDL_Renderer* display = nullptr;
};

// The picture is drawn at its own size, centred on the screen box, and tinted with getColor.
TEST_F(BuildingDrawTest, PictureIsTintedInTheOwnersColourAndCentredOnTheBox) {
    BuildingType t;
    t.graphicName = "building_test_plain";
    Building& b = add(t, 100, 100, blue); // box (84, 84, 32, 32), picture 20 x 12
    b.draw(display, *world, Camera{});
    // Centred: left = 84 + 16 - 10 = 90, top = 84 + 16 - 6 = 94.
    EXPECT_EQ(pixelAt(display, 90, 94), (Pixel{0, 0, 255}));
    EXPECT_EQ(pixelAt(display, 109, 105), (Pixel{0, 0, 255}));
    EXPECT_EQ(pixelAt(display, 89, 94), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, 110, 100), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, 100, 93), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, 100, 106), (Pixel{0, 0, 0}));

    // When stunned, the tint is the owner's colour greyed by 1 / 3.
    b.stunned = 3;
    b.draw(display, *world, Camera{});
    const Color grey = zarvo::game::degradeColor(blue->color, 1, 3);
    EXPECT_EQ(pixelAt(display, 100, 100), (Pixel{grey.r, grey.g, grey.b}));
}

TEST_F(BuildingDrawTest, SinglePictureIsScaledByTheZoom) {
    BuildingType t;
    t.graphicName = "building_test_plain";
    Building& b = add(t, 100, 100, green); // picture 20 x 12
    Camera cam;
    // The camera scales both the box and the picture. The picture is centred using half the scaled
    // box, 64 / 2 = 32, and half the scaled picture, 40 / 2 = 20 and 24 / 2 = 12.
    cam.zoomExp = 70; // raw 2055: the picture is 40 x 24, the box 64 wide
    b.draw(display, *world, cam);
    const SDL_Rect box = b.boundingBoxByCamera(cam);
    ASSERT_EQ(cam.transformSize(32), 64);
    const int left = box.x + 32 - 20;
    const int top = box.y + 32 - 12;
    EXPECT_EQ(pixelAt(display, left, top), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(display, left + 39, top + 23), (Pixel{0, 255, 0}));
    EXPECT_EQ(pixelAt(display, left + 40, top + 12), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, left + 20, top + 24), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, left - 1, top + 12), (Pixel{0, 0, 0}));
}

TEST_F(BuildingDrawTest, OtherGraphicTypesDrawATenthOfThePictureScaledByTheZoom) {
    BuildingType t;
    t.graphicName = "building_test_tenth";
    // A non-zero graphicType draws only a tenth of the picture, cut by integer division: 205 / 10
    // = 20 and 125 / 10 = 12.
    t.graphicType = 1;
    Building& b = add(t, 100, 100, red); // 205 x 125 -> 20 x 12
    Camera cam;
    cam.zoomExp = 70; // raw 2055, about 2.007
    b.draw(display, *world, cam);
    // The tenth is taken before the zoom: scaling 205 first and then taking a
    // tenth would give 41 x 25.
    const int w = cam.transformSize(20);
    const int h = cam.transformSize(12);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 24);
    const SDL_Rect box = b.boundingBoxByCamera(cam);
    const int s = cam.transformSize(32);
    const int left = box.x + s / 2 - w / 2;
    const int top = box.y + s / 2 - h / 2;
    EXPECT_EQ(pixelAt(display, left, top), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(display, left + w - 1, top + h - 1), (Pixel{255, 0, 0}));
    EXPECT_EQ(pixelAt(display, left - 1, top), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, left + w, top + h - 1), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(display, left, top + h), (Pixel{0, 0, 0}));
}

// Without a graphic name the box is filled like any map object, white for a neutral owner. The box
// runs 50 - 5 = 45 to 54.
TEST_F(BuildingDrawTest, WithoutGraphicTheBoxIsFilled) {
    BuildingType t;
    t.size = 10;
    Building& b = add(t, 50, 50, nullptr); // box 45 .. 54
    b.draw(display, *world, Camera{});
    EXPECT_EQ(pixelAt(display, 45, 45), (Pixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(display, 54, 54), (Pixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(display, 55, 50), (Pixel{0, 0, 0}));
}

// ---- placement ----------------------------------------------------------------------

TEST_F(BuildingTest, WorkedExampleBuildsBetween48And80FromTheOwnBuilding) {
    BuildingType t; // size 32
    add(t, 400, 150, red);
    struct Case {
        double dx, dy;
        bool ok;
    };
    const Case cases[] = {
        {48, 0, true},   {0, -48, true},     {80, 0, true},      {80, 80, true},
        {-80, 30, true}, {47.999, 0, false}, {80.001, 0, false}, {30, 30, false},
        {81, 0, false},  {60, -80, true},    {0, 0, false},
    };
    for (const Case& c : cases) {
        const Num x = Num(400) + Num::fromDouble(c.dx);
        const Num y = Num(150) + Num::fromDouble(c.dy);
        EXPECT_EQ(canBuild(*world, x, y, 32, red, false), c.ok) << c.dx << ", " << c.dy;
        // Other players have no building of their own.
        EXPECT_FALSE(canBuild(*world, x, y, 32, green, false));
    }
}

// Sizes are halved in integers, so 33 behaves like 32. The least spacing is 20 + 16 + 16 = 52 and
// the greatest reach is 20 + 16 + 48 = 84; one raw step past either fails.
TEST_F(BuildingTest, SpacingAndReachFollowTheHalvedSizes) {
    BuildingType big;
    big.size = 40; // half 20
    add(big, 400, 150, red);
    // Candidate size 33: h = 16, exactly as for 32.
    for (int size : {32, 33}) {
        EXPECT_TRUE(canBuild(*world, Num(400 + 52), Num(150), size, red, false));
        EXPECT_FALSE(
            canBuild(*world, Num(400 + 52) - Num::fromRawData(1), Num(150), size, red, false));
        EXPECT_TRUE(canBuild(*world, Num(400 + 84), Num(150), size, red, false));
        EXPECT_FALSE(
            canBuild(*world, Num(400 + 84) + Num::fromRawData(1), Num(150), size, red, false));
    }
}

TEST_F(BuildingTest, MapMarginsAreInclusive) {
    BuildingType t;
    struct Case {
        int bx, by; // own building
        int x, y;   // candidate, size 32
        bool ok;
    };
    // A candidate's box must stay at least 16 inside the map: x = 32 puts its left edge at 16, and
    // x = 768 its right edge at 784.
    const Case cases[] = {
        {100, 100, 32, 100, true},   {100, 100, 100, 32, true}, // edge 16 from the border
        {100, 100, 31, 100, false},  {100, 100, 100, 31, false},
        {700, 500, 768, 500, true},  {700, 500, 700, 568, true}, // 784 and 584
        {700, 500, 769, 500, false}, {700, 500, 700, 569, false},
    };
    for (const Case& c : cases) {
        // A one-player world per case, so only that case's supporting building is present.
        World w(makePlayers(1));
        w.flowWorker.wait();
        w.objects.push_back(new Building(t, Num(c.bx), Num(c.by), w.players[0]));
        EXPECT_EQ(canBuild(w, Num(c.x), Num(c.y), 32, w.players[0], false), c.ok)
            << c.x << ", " << c.y;
    }
    // Fractional positions compare exactly: 16.001 from the left edge is fine,
    // 15.999 is not.
    add(t, 100, 100, red);
    EXPECT_TRUE(canBuild(*world, Num::fromDouble(32.001), Num(100), 32, red, false));
    EXPECT_FALSE(canBuild(*world, Num::fromDouble(31.999), Num(100), 32, red, false));
}

// The obstacle belongs to the three-player world.
TEST_F(BuildingTest, ObstacleClearanceOfSixteen) {
    // The obstacle (160, 272, 416 x 32) grown by 16 covers columns 144 .. 591
    // and rows 256 .. 319. Own buildings 62 to 70 units away give support.
    BuildingType t;
    add(t, 300, 170, red);
    add(t, 300, 400, red);
    add(t, 670, 288, red);
    struct Case {
        int x, y;
        bool ok;
    };
    const Case cases[] = {
        {300, 240, true},                    // box rows 224 .. 255: a gap of 16 above
        {300, 241, false},                   // row 256 shared
        {300, 336, true},                    // box rows 320 .. 351: a gap of 16 below
        {300, 335, false}, {608, 288, true}, // box columns 592 .. 623: a gap of 16 to the right
        {607, 288, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canBuild(*world, Num(c.x), Num(c.y), 32, red, false), c.ok) << c.x << ", " << c.y;
    }
}

// Any building less than 48 away rejects the site, whatever its owner or stun and even with
// stunned support allowed. The blocker is listed after the supporting building, so finding support
// first does not end the check.
TEST_F(BuildingTest, TooCloseBuildingsOfAnyOwnerRejectEvenAfterSupport) {
    BuildingType t;
    struct Case {
        const char* what;
        int ownerIndex; // -1: neutral
        int stunned;
    };
    const Case cases[] = {{"foreign", 1, 0}, {"neutral", -1, 0}, {"own stunned", 0, 9}};
    for (const Case& c : cases) {
        World w(makePlayers(2));
        w.flowWorker.wait();
        Player* me = w.players[0];
        w.objects.push_back(new Building(t, Num(400), Num(150), me));
        ASSERT_TRUE(canBuild(w, Num(460), Num(150), 32, me, false));
        // 40 units from the candidate, listed after the supporting building.
        auto* close = new Building(t, Num(500), Num(150),
                                   c.ownerIndex < 0 ? nullptr : w.players[c.ownerIndex]);
        // The stun only matters for the own building; it still blocks.
        close->stunned = c.stunned;
        w.objects.push_back(close);
        EXPECT_FALSE(canBuild(w, Num(460), Num(150), 32, me, true)) << c.what;
    }
}

TEST_F(BuildingTest, SupportComesOnlyFromOwnBuildingsNotStunnedUnlessAllowed) {
    BuildingType t;
    Building& own = add(t, 400, 150, red);
    own.stunned = 5;
    add(t, 200, 150, green); // foreign buildings never support
    // With the flag false, the stunned own building gives no support, and green's building 60 away
    // supports only green.
    EXPECT_FALSE(canBuild(*world, Num(460), Num(150), 32, red, false));
    EXPECT_TRUE(canBuild(*world, Num(460), Num(150), 32, red, true));
    EXPECT_FALSE(canBuild(*world, Num(260), Num(150), 32, red, true));
    EXPECT_TRUE(canBuild(*world, Num(260), Num(150), 32, green, false));
    // A neutral builder is supported by neutral buildings only.
    EXPECT_FALSE(canBuild(*world, Num(460), Num(150), 32, nullptr, true));
    add(t, 400, 450, nullptr);
    EXPECT_TRUE(canBuild(*world, Num(460), Num(450), 32, nullptr, false));
}

TEST_F(BuildingTest, UnitsNeitherBlockNorSupport) {
    BuildingType t;
    add(t, 400, 150, red);
    UnitType u;
    world->objects.push_back(new Unit(u, Num(460), Num(150), red));
    world->objects.push_back(new Unit(u, Num(600), Num(150), red));
    // The unit at the candidate's centre does not block it, and the unit near 600 gives no support
    // there.
    EXPECT_TRUE(canBuild(*world, Num(460), Num(150), 32, red, false));
    EXPECT_FALSE(canBuild(*world, Num(600), Num(150), 32, red, false));
}

} // namespace
