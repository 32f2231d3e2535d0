// Players, the map-object defaults, the shared helpers, the texture cache, the
// object allocator and the world fingerprint.

#include "support/gamebase_fixtures.hpp"

#include "pelmsdl/system.hpp"
#include "zarvo/game/base.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace gamebase_test;
using zarvo::Camera;
using zarvo::game::degradeColor;
using zarvo::game::distanceBetween;
using zarvo::game::getTextureOnce;
using zarvo::game::hostile;
using zarvo::game::ObjectAllocator;

bool sameColor(Color a, Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Hostility is decided by comparing owner pointers, not colours: two players with the same colour
// are still enemies, a neutral (null) owner is hostile to any player, and two neutral objects are
// not hostile to each other.
TEST(Hostile, OwnersDifferByIdentity) {
    Player p({1, 2, 3});
    Player q({1, 2, 3}); // same colour, still another player
    EXPECT_FALSE(hostile(&p, &p));
    EXPECT_TRUE(hostile(&p, &q));
    EXPECT_TRUE(hostile(nullptr, &p));
    EXPECT_TRUE(hostile(&p, nullptr));
    EXPECT_FALSE(hostile(nullptr, nullptr));
}

TEST(Player, StartsPoorAndInactive) {
    Player p({10, 20, 30});
    EXPECT_EQ(p.money, 0);
    EXPECT_FALSE(p.active);
    EXPECT_TRUE(sameColor(p.color, {10, 20, 30}));
}

// The box corner is the centre minus half the side, where the half is taken in integers. Worked:
// 100 - 32 / 2 = 84. A side of 5 gives 100 - 2 = 98. The world corner is then rounded to the
// nearest pixel.
TEST(BoundingBox, RoundsTheCornerOfTheBox) {
    struct Case {
        Num x, y;
        int side;
        SDL_Rect box;
    };
    const Case cases[] = {
        {Num(100), Num(100), 32, {84, 84, 32, 32}},
        {Num(100), Num(100), 5, {98, 98, 5, 5}},                           // r = 5 / 2 = 2
        {Num::fromDouble(10.5), Num::fromDouble(10.5), 6, {8, 8, 6, 6}},   // 7.5 rounds up
        {Num::fromDouble(10.25), Num::fromDouble(10.75), 6, {7, 8, 6, 6}}, // 7.25, 7.75
        {Num(1), Num(1), 6, {-2, -2, 6, 6}},                               // negative corner
    };
    // Each case builds a fresh object whose size is the case's side, so width and height must
    // equal that side unchanged.
    for (const Case& c : cases) {
        TestObject o(c.x, c.y, nullptr, c.side);
        const SDL_Rect b = o.boundingBox();
        EXPECT_EQ(b.x, c.box.x) << c.x << " size " << c.side;
        EXPECT_EQ(b.y, c.box.y) << c.y << " size " << c.side;
        EXPECT_EQ(b.w, c.box.w);
        EXPECT_EQ(b.h, c.box.h);
    }
}

TEST(BoundingBox, ScreenBoxTransformsTheUnroundedCorner) {
    // World corner 7.5 is 8 in boundingBox, but the screen box truncates 7.5.
    TestObject o(Num::fromDouble(10.5), Num::fromDouble(10.5), nullptr, 6);
    // A default Camera is treated here as the identity view, so only the truncation of the corner
    // shows.
    const SDL_Rect screen = o.boundingBoxByCamera(Camera{});
    EXPECT_EQ(screen.x, 7);
    EXPECT_EQ(screen.y, 7);
    EXPECT_EQ(screen.w, 6);
    EXPECT_EQ(screen.h, 6);

    Camera cam;
    cam.x = Num(100);
    // zoomExp selects the scale factor; the raw value 1131 is over 1024, so sizes grow slightly.
    cam.zoomExp = 10; // scale raw 1131
    TestObject big(Num(200), Num(50), nullptr, 32);
    const SDL_Rect moved = big.boundingBoxByCamera(cam);
    // The expected corner is the camera transform of the unrounded world corner: 200 - 16 = 184
    // and 50 - 16 = 34.
    EXPECT_EQ(moved.x, cam.transformX(Num(184)));
    EXPECT_EQ(moved.y, cam.transformY(Num(34)));
    EXPECT_EQ(moved.w, 35); // 32 * 1131 / 1024 = 35.3
    EXPECT_EQ(moved.h, 35);
}

// Distances are Num fixed-point values, exact for integer Pythagorean triples such as 3, 4, 5.
TEST(DistanceBetween, EuclideanInFixedPoint) {
    EXPECT_EQ(distanceBetween(Num(0), Num(0), Num(3), Num(4)), Num(5));
    EXPECT_EQ(distanceBetween(Num(3), Num(4), Num(0), Num(0)), Num(5));
    EXPECT_EQ(distanceBetween(Num(7), Num(-2), Num(7), Num(-2)), Num(0));
    TestObject a(Num(10), Num(10), nullptr);
    TestObject b(Num(16), Num(18), nullptr);
    // The object overload uses the objects' centres: dx = 6 and dy = 8 give 10.
    EXPECT_EQ(distanceBetween(a, b), Num(10));
    // Object-to-point form: (10, 13) lies 3 below the centre (10, 10).
    EXPECT_EQ(distanceBetween(a, Num(10), Num(13)), Num(3));
    // Num multiplication truncates: 0.5 raw 512 squared is raw 256; twice that
    // is raw 512 (0.5), whose root is raw floor(sqrt(512 * 1024)) = 724.
    EXPECT_EQ(distanceBetween(Num(0), Num(0), Num::fromRawData(512), Num::fromRawData(512)).data,
              724);
}

// num / denom sets how much of the original colour survives. num == denom returns the colour
// unchanged, num = 0 pulls it fully toward the grey, and black stays black at any ratio.
TEST(DegradeColor, PullsTowardAThirdGrey) {
    struct Case {
        Color in;
        int num, denom;
        Color out;
    };
    const Case cases[] = {
        {{255, 128, 0}, 1, 3, {163, 104, 44}},
        {{255, 255, 255}, 0, 1, {187, 187, 187}},
        {{255, 128, 0}, 3, 3, {255, 128, 0}},
        {{17, 200, 99}, 7, 7, {17, 200, 99}},
        {{0, 0, 0}, 0, 5, {0, 0, 0}},
        // num = 0: 20 % of the colour plus 80 % of gray (255 + 0) / 3 = 85
        {{255, 0, 0}, 0, 2, {119, 68, 68}},
    };
    for (const Case& c : cases) {
        const Color got = degradeColor(c.in, c.num, c.denom);
        EXPECT_TRUE(sameColor(got, c.out))
            << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b) << " " << c.num << "/"
            << c.denom << " -> " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

// Channel results outside 0 .. 255 are not clamped; the conversion to a byte keeps only the low
// eight bits.
TEST(DegradeColor, OutOfRangeKeepsLowByte) {
    // num > denom: r' = (20 * 255 + 80 * (510 + (-1) * 170 / 1)) / 100 = 323 -> 67.
    const Color got = degradeColor({255, 255, 255}, 2, 1);
    EXPECT_EQ(int(got.r), 323 % 256);
    // A unit hit long after its death: a life of -100,000,000 against half a
    // full life of 500 overflows 32-bit products; the low bytes of the exact
    // results stay.
    const Color dead = degradeColor({0, 255, 0}, -100000000, 500);
    // These expected channels equal the fully greyed result for this colour, so the wrapped
    // products land on the same bytes as num = 0.
    EXPECT_TRUE(sameColor(dead, {68, 119, 68}))
        << int(dead.r) << "," << int(dead.g) << "," << int(dead.b);
}

// The default getColor takes the owner's colour, or white when there is no owner.
TEST(GameObjectDefaults, ColourIsOwnersOrWhite) {
    Player p({9, 8, 7});
    TestObject owned(Num(0), Num(0), &p);
    TestObject neutral(Num(0), Num(0), nullptr);
    EXPECT_TRUE(sameColor(owned.getColor(), {9, 8, 7}));
    EXPECT_TRUE(sameColor(neutral.getColor(), {255, 255, 255}));
}

TEST(GameObjectDefaults, DrawFillsTheScreenBoxInItsColour) {
    SDL_Renderer* r = testRenderer();
    World world(makePlayers(1));
    Player* p = world.players[0];
    // Box: 100 - 20 / 2 = 90 to 90 + 20 - 1 = 109, inclusive.
    TestObject neutral(Num(100), Num(100), nullptr, 20); // box 90..109
    TestObject owned(Num(300), Num(100), p, 20);
    clear(r, {0, 0, 0});
    neutral.draw(r, world, Camera{});
    owned.draw(r, world, Camera{});
    EXPECT_EQ(pixelAt(r, 90, 90), (Pixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(r, 109, 109), (Pixel{255, 255, 255}));
    EXPECT_EQ(pixelAt(r, 110, 100), (Pixel{0, 0, 0}));
    EXPECT_EQ(pixelAt(r, 89, 100), (Pixel{0, 0, 0}));
    // This expectation relies on makePlayers giving its first player pure red.
    EXPECT_EQ(pixelAt(r, 300, 100), (Pixel{255, 0, 0}));
}

TEST(TextureCache, LoadsEachNameOnce) {
    SDL_Renderer* r = testRenderer();
    // The cache resolves a name to data/<name>.png, so the file is written under that directory of
    // the scratch area.
    const auto file = scratchDir() / "data" / "cache_once.png";
    writePng(file, 4, 4, {1, 2, 3});
    SDL_Texture* first = getTextureOnce(r, "cache_once");
    ASSERT_NE(first, nullptr);
    // A second lookup by the same name must return the identical texture pointer, not a fresh
    // load.
    EXPECT_EQ(zarvo::game::getTextureOnce(r, "cache_once"), first);
    // Once loaded the file is not read again.
    std::filesystem::remove(file);
    // The file is deleted before this lookup, so success proves the texture came from the cache
    // and not from disk.
    EXPECT_EQ(getTextureOnce(r, "cache_once"), first);
    int w = 0;
    int h = 0;
    SDL_QueryTexture(first, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
}

TEST(TextureCache, MissingFileRaisesAndIsNotCached) {
    SDL_Renderer* r = testRenderer();
    const auto file = scratchDir() / "data" / "cache_missing.png";
    // The file is removed first so that output left by an earlier run cannot satisfy the lookup.
    std::filesystem::remove(file);
    try {
        getTextureOnce(r, "cache_missing");
        FAIL() << "no exception for a missing texture";
    } catch (const pelmsdl::SDLException& e) {
        // The exception text must name the path that was tried.
        EXPECT_NE(std::string(e.what()).find("data/cache_missing.png"), std::string::npos)
            << e.what();
    }
    // The failure left nothing behind: the file, once there, is loaded.
    writePng(file, 2, 2, {5, 5, 5});
    // Only successful loads are cached, so the same name loads once the file exists.
    EXPECT_NE(getTextureOnce(r, "cache_missing"), nullptr);
}

// Released blocks go on a free list and are handed out again in last-in, first-out order.
TEST(ObjectAllocator, ReusesTheLastReleasedBlockFirst) {
    ObjectAllocator a;
    void* b1 = a.allocate(100);
    void* b2 = a.allocate(512);
    void* b3 = a.allocate(1);
    EXPECT_NE(b1, b2);
    EXPECT_NE(b2, b3);
    EXPECT_EQ(a.freeBlocks(), 0u);
    a.release(b1, 100);
    a.release(b3, 1);
    EXPECT_EQ(a.freeBlocks(), 2u);
    // b3 was released with size 1 and now serves a 200-byte request. Pooled blocks therefore share
    // one capacity of at least 512 bytes, whatever size they were asked for.
    EXPECT_EQ(a.allocate(200), b3); // last in, first out
    EXPECT_EQ(a.allocate(512), b1);
    EXPECT_EQ(a.freeBlocks(), 0u);
    // Each block is released with the size of its latest allocation, returning everything to the
    // allocator before it is destroyed.
    a.release(b2, 512);
    a.release(b1, 512);
    a.release(b3, 200);
}

TEST(ObjectAllocator, LargeRequestsBypassTheFreeList) {
    ObjectAllocator a;
    void* small = a.allocate(64);
    a.release(small, 64);
    ASSERT_EQ(a.freeBlocks(), 1u);
    // 513 bytes is above the pooled capacity, so the request goes straight to the heap.
    void* large = a.allocate(513);
    EXPECT_NE(large, small);       // the free block is not used for it
    EXPECT_EQ(a.freeBlocks(), 1u); // and it stays on the list
    a.release(large, 513);
    EXPECT_EQ(a.freeBlocks(), 1u); // released to the heap, not the list
    // The small block is still on the list and is reused for the next small request.
    EXPECT_EQ(a.allocate(8), small);
    a.release(small, 8);
}

// ---- fingerprint --------------------------------------------------------------

struct FingerprintWorld {
    // Three players and two objects, one owned and one neutral, built the same way each time, so
    // two instances start in equal states.
    World world{makePlayers(3)};
    FingerprintWorld() {
        world.objects.push_back(new TestObject(Num(10), Num(20), world.players[0]));
        world.objects.push_back(new TestObject(Num(30), Num(40), nullptr));
    }
    // The objects are walked with an iterator rather than indexed.
    TestObject& object(int i) {
        auto it = world.objects.begin();
        std::advance(it, i);
        // The static_cast holds only because the constructor put nothing but TestObjects into the
        // list.
        return static_cast<TestObject&>(**it);
    }
};

TEST(Fingerprint, EqualStatesHashEqual) {
    FingerprintWorld a;
    FingerprintWorld b;
    EXPECT_EQ(fingerprint(a.world), fingerprint(b.world));
}

// Each lambda alters one piece of lockstep state on its own fresh world, and each must change the
// hash. This covers the random generator's state (one draw advances it), every player field,
// object position, owner and life, the object order, and the object count.
TEST(Fingerprint, EveryLockstepFieldCounts) {
    const std::function<void(FingerprintWorld&)> changes[] = {
        [](FingerprintWorld& f) { f.world.iteration = 1; },
        [](FingerprintWorld& f) { f.world.random(); },
        [](FingerprintWorld& f) { f.world.players[1]->money = 1; },
        [](FingerprintWorld& f) { f.world.players[2]->active = true; },
        [](FingerprintWorld& f) { f.world.players[0]->color.g = 1; },
        [](FingerprintWorld& f) { f.object(0).x = Num::fromRawData(f.object(0).x.data + 1); },
        [](FingerprintWorld& f) { f.object(1).y = Num(0); },
        [](FingerprintWorld& f) { f.object(1).owner = f.world.players[1]; },
        [](FingerprintWorld& f) { f.object(0).live = 2; },
        [](FingerprintWorld& f) { f.world.objects.reverse(); },
        [](FingerprintWorld& f) {
            f.world.objects.push_back(new TestObject(Num(0), Num(0), nullptr));
        },
    };
    FingerprintWorld reference;
    const std::uint64_t base = fingerprint(reference.world);
    int index = 0;
    for (const auto& change : changes) {
        FingerprintWorld changed;
        // A new world per change keeps changes from adding up; the reference world is never
        // modified.
        change(changed);
        EXPECT_NE(fingerprint(changed.world), base) << "change " << index;
        ++index;
    }
}

// Power waves and the debug counter are visual state, so they are left out of the hash.
TEST(Fingerprint, VisualStateDoesNotCount) {
    FingerprintWorld a;
    FingerprintWorld b;
    b.world.powerWaves.push_back(zarvo::game::PowerWave{});
    b.world.debugIPS = 7;
    EXPECT_EQ(fingerprint(a.world), fingerprint(b.world));
}

} // namespace
