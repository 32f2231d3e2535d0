/*
 * Checks the two fixed-size entry pools, ProjectileArray and ColorParticleArray, and the logic
 * that turns a shot's or a spark's age into what is drawn. The pool cases run against both types
 * through PoolTraits, which gives each type the same way to reach its slots and to tag an entry
 * with an int. The shot and spark cases call projectileLook, sparkAlpha, moveSpark and sparkRect
 * with chosen ages and cameras. The drawing fixture renders into a software canvas and reads
 * pixels back, checking that updateAndDraw moves, fades and retires entries.
 */
#include "zarvo/particle.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using zarvo::Camera;
using zarvo::ColorParticle;
using zarvo::ColorParticleArray;
using zarvo::Num;
using zarvo::Projectile;
using zarvo::ProjectileArray;
using zarvo::ShotLook;

namespace {
// Sets data to d directly, bypassing the scale of 1024.
Num raw(int64_t d) {
    return Num::fromRawData(d);
}
} // namespace

// ---- pools ----------------------------------------------------------------------

// Both pools share one slot discipline; every case runs against each of them.
template <typename Pool> struct PoolTraits;
// Projectiles are told apart by size, which put keeps as given.
template <> struct PoolTraits<ProjectileArray> {
    using Entry = Projectile;
    // Returns the pool's array by reference, so tests can read it and flip active flags in place.
    static auto& slots(ProjectileArray& a) { return a.projectiles; }
    static Entry tagged(int tag) {
        Projectile p;
        p.size = tag;
        return p;
    }
    static int tag(const Entry& e) { return e.size; }
};
// Sparks are tagged through posX as a whole number, and the tag is read back by int conversion.
template <> struct PoolTraits<ColorParticleArray> {
    using Entry = ColorParticle;
    static auto& slots(ColorParticleArray& a) { return a.particles; }
    static Entry tagged(int tag) {
        ColorParticle p;
        p.posX = Num(tag);
        return p;
    }
    static int tag(const Entry& e) { return static_cast<int>(e.posX); }
};

template <typename Pool> class PoolTest : public ::testing::Test {
  protected:
    using T = PoolTraits<Pool>;
    // Every test gets a fresh pool reached through a pointer.
    std::unique_ptr<Pool> pool = std::make_unique<Pool>();
    auto& slots() { return T::slots(*pool); }
    bool put(int tag) { return pool->put(T::tagged(tag)); }
};
using PoolTypes = ::testing::Types<ProjectileArray, ColorParticleArray>;
TYPED_TEST_SUITE(PoolTest, PoolTypes);

TYPED_TEST(PoolTest, StartsEmpty) {
    // A new pool has 200 slots, all inactive, with the search position at 0.
    EXPECT_EQ(this->slots().size(), 200u);
    EXPECT_EQ(this->pool->pos, 0);
    for (const auto& s : this->slots()) {
        EXPECT_FALSE(s.active);
    }
}

TYPED_TEST(PoolTest, PutActivatesAndStampsTheTime) {
    // put stamps startTicks from SDL_GetTicks, so the stamp must fall between the readings taken
    // before and after the call.
    const auto before = static_cast<int>(SDL_GetTicks());
    ASSERT_TRUE(this->put(7));
    const auto after = static_cast<int>(SDL_GetTicks());
    const auto& s = this->slots()[0];
    EXPECT_TRUE(s.active);
    EXPECT_EQ(TestFixture::T::tag(s), 7);
    EXPECT_GE(s.startTicks, before);
    EXPECT_LE(s.startTicks, after);
}

// Filling all 200 slots leaves pos on the last one. A further put returns false, leaves pos alone
// and overwrites nothing.
TYPED_TEST(PoolTest, FullPoolDropsTheNewEntryAndKeepsTheOld) {
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(this->put(i + 1)) << i;
    }
    EXPECT_EQ(this->pool->pos, 199);
    EXPECT_FALSE(this->put(999));
    EXPECT_EQ(this->pool->pos, 199);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(this->slots()[i].active);
        EXPECT_EQ(TestFixture::T::tag(this->slots()[i]), i + 1) << i;
    }
}

TYPED_TEST(PoolTest, SearchStartsAtTheSlotFilledLast) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(this->put(i + 1));
    }
    EXPECT_EQ(this->pool->pos, 2);

    // A freed slot behind pos is taken only after every slot ahead is in use.
    this->slots()[0].active = false;
    // With pos at 2 the search goes on forward and takes slot 3, so the freed slot 0 stays empty.
    ASSERT_TRUE(this->put(4));
    EXPECT_EQ(this->pool->pos, 3);
    EXPECT_EQ(TestFixture::T::tag(this->slots()[3]), 4);
    EXPECT_FALSE(this->slots()[0].active);

    for (int i = 4; i < 200; ++i) {
        ASSERT_TRUE(this->put(100 + i));
    }
    EXPECT_EQ(this->pool->pos, 199);
    EXPECT_FALSE(this->slots()[0].active);
    ASSERT_TRUE(this->put(77)); // wraps around
    EXPECT_EQ(this->pool->pos, 0);
    EXPECT_EQ(TestFixture::T::tag(this->slots()[0]), 77);
    // The freed slot is now taken and every slot is active again, so the next put fails.
    EXPECT_FALSE(this->put(78));
}

// globalProjectileArray is a separate instance for each thread: a slot marked active here reads as
// inactive in a new SDL thread. The flag is cleared afterwards so it does not stay set on this
// thread.
TEST(Pools, OnePerThread) {
    zarvo::globalProjectileArray.projectiles[5].active = true;
    bool otherSawIt = true;
    SDL_Thread* t = SDL_CreateThread(
        [](void* out) {
            *static_cast<bool*>(out) = zarvo::globalProjectileArray.projectiles[5].active;
            return 0;
        },
        "pool", &otherSawIt);
    ASSERT_NE(t, nullptr);
    SDL_WaitThread(t, nullptr);
    EXPECT_FALSE(otherSawIt);
    zarvo::globalProjectileArray.projectiles[5].active = false;
}

// ---- shot life ------------------------------------------------------------------

namespace {
// Builds an inactive shot from whole-unit coordinates. The rectangles below show that size is half
// the drawn side and radius is the full burst radius.
Projectile shot(int sx, int sy, int ex, int ey, int size, int radius) {
    Projectile p;
    p.startX = Num(sx);
    p.startY = Num(sy);
    p.endX = Num(ex);
    p.endY = Num(ey);
    p.size = size;
    p.radius = radius;
    return p;
}

void expectRect(SDL_Rect got, SDL_Rect want, const std::string& what) {
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.w, want.w) << what;
    EXPECT_EQ(got.h, want.h) << what;
}
} // namespace

TEST(ShotLook, FlightMovesLinearlyFromStartToEnd) {
    // During the first 200 ms the centre moves linearly from start to end. The square has side 2 *
    // size, so at age 0 its corner is 100 - 4 = 96.
    const Projectile p = shot(100, 100, 200, 300, 4, 10);
    struct Case {
        std::uint32_t age;
        SDL_Rect dst;
    } cases[] = {
        {0, {96, 96, 8, 8}},
        {100, {146, 196, 8, 8}}, // halfway
        {1, {96, 97, 8, 8}},     // 100 * 1 / 200 = 0.5 units, 200 * 1 / 200 = 1
        {200, {196, 296, 8, 8}},
    };
    for (auto c : cases) {
        const ShotLook look = zarvo::projectileLook(p, c.age, Camera{});
        EXPECT_EQ(look.phase, ShotLook::Phase::Flight) << c.age;
        EXPECT_TRUE(look.visible);
        expectRect(look.dst, c.dst, "age " + std::to_string(c.age));
    }
}

TEST(ShotLook, FlightFollowsTheCamera) {
    Camera cam;
    cam.x = Num(50);
    cam.y = Num(-10);
    cam.zoomExp = 10; // scale 1.1045
    const ShotLook look = zarvo::projectileLook(shot(100, 100, 100, 100, 4, 1), 0, cam);
    // 50 * 1.1045 = 55.2, 110 * 1.1045 = 121.5, half 4 * 1.1045 = 4.4
    expectRect(look.dst, {51, 117, 8, 8}, "zoomed");
}

// The angle in degrees matches atan2(dy, dx) of end minus start, with y growing downward, so (100,
// 110) gives 90.
TEST(ShotLook, FlightPointsFromStartToEnd) {
    struct Case {
        int ex, ey;
        double degrees;
    } cases[] = {{110, 100, 0}, {110, 110, 45}, {100, 110, 90}, {90, 100, 180}, {100, 90, -90}};
    for (auto c : cases) {
        const ShotLook look = zarvo::projectileLook(shot(100, 100, c.ex, c.ey, 2, 1), 50, Camera{});
        EXPECT_NEAR(look.angle, c.degrees, 1e-9) << c.ex << "," << c.ey;
    }
}

TEST(ShotLook, BurstGrowsThenFades) {
    // From age 200 to 450 the burst radius grows as radius * (age - 200) / 250 around the end
    // point. From 450 to 520 the alpha falls as 255 - (age - 450) * 255 / 70. A radius below 1 is
    // not visible.
    const Projectile p = shot(0, 0, 100, 50, 2, 20);
    struct Case {
        std::uint32_t age;
        int r;
        int alpha;
    } cases[] = {
        {201, 0, 255},  // 20 * 1 / 250 = 0: nothing shown yet
        {213, 1, 255},  // 20 * 13 / 250 = 1
        {325, 10, 255}, // halfway through the growth
        {450, 20, 255}, // full size
        {451, 20, 252}, // 255 - 1 * 255 / 70
        {485, 20, 128}, // 255 - 35 * 255 / 70
        {520, 20, 0},
    };
    for (auto c : cases) {
        const ShotLook look = zarvo::projectileLook(p, c.age, Camera{});
        EXPECT_EQ(look.phase, ShotLook::Phase::Burst) << c.age;
        EXPECT_EQ(look.visible, c.r >= 1) << c.age;
        if (c.r >= 1) {
            expectRect(look.dst, {100 - c.r, 50 - c.r, 2 * c.r, 2 * c.r},
                       "age " + std::to_string(c.age));
        }
        EXPECT_EQ(look.alpha, c.alpha) << c.age;
    }
}

// With radius 1 the integer growth stays 0 until age 450, since 1 * 249 / 250 = 0 at age 449.
TEST(ShotLook, BurstOfRadiusOneShowsOnlyAtFullSize) {
    const Projectile p = shot(0, 0, 30, 30, 2, 1);
    EXPECT_FALSE(zarvo::projectileLook(p, 449, Camera{}).visible);
    const ShotLook full = zarvo::projectileLook(p, 450, Camera{});
    EXPECT_TRUE(full.visible);
    expectRect(full.dst, {29, 29, 2, 2}, "radius 1");
}

TEST(ShotLook, ExpiresAfter520Ms) {
    const Projectile p = shot(0, 0, 30, 30, 2, 5);
    // Any age past 520 counts as expired, up to the largest unsigned value.
    for (std::uint32_t age : {521u, 10000u, 0xFFFFFFFFu}) {
        const ShotLook look = zarvo::projectileLook(p, age, Camera{});
        EXPECT_EQ(look.phase, ShotLook::Phase::Expired) << age;
        EXPECT_FALSE(look.visible);
    }
}

// ---- spark life -----------------------------------------------------------------

TEST(Spark, AlphaByAge) {
    // Alpha stays 255 through 230 ms, is 175 at 425 ms and reaches 0 by 849 ms.
    struct Case {
        int age;
        int alpha;
    } cases[] = {{0, 255}, {230, 255}, {231, 254}, {425, 175}, {849, 0}, {850, 0}};
    for (auto c : cases) {
        EXPECT_EQ(zarvo::sparkAlpha(c.age), c.alpha) << c.age;
    }
}

// moveSpark adds the current velocity to the position first and only then adds the acceleration to
// the velocity, so posX gains 100, not 90. Rotation adds rotationSpeed without wrapping at 360.
TEST(Spark, MovesWithTheOldVelocityThenAccelerates) {
    ColorParticle p;
    p.posX = Num(10);
    p.posY = Num(20);
    p.velX = raw(100);
    p.velY = raw(-50);
    p.accX = raw(-10);
    p.accY = raw(30);
    p.rotation = 358;
    p.rotationSpeed = 4;
    zarvo::moveSpark(p);
    EXPECT_EQ(p.posX.data, 10 * 1024 + 100);
    EXPECT_EQ(p.posY.data, 20 * 1024 - 50);
    EXPECT_EQ(p.velX.data, 90);
    EXPECT_EQ(p.velY.data, -20);
    EXPECT_DOUBLE_EQ(p.rotation, 362);
    // The second step moves by the updated velocity: 100 + 90 in x and -50 - 20 in y.
    zarvo::moveSpark(p);
    EXPECT_EQ(p.posX.data, 10 * 1024 + 190);
    EXPECT_EQ(p.posY.data, 20 * 1024 - 70);
}

TEST(Spark, RectangleCornerIsThePosition) {
    ColorParticle p;
    p.posX = Num(40);
    // Raw -1535 is about -1.5 and lands on pixel -1, truncated toward zero. At zoom 0 the side is
    // 3.
    p.posY = raw(-1535);
    expectRect(zarvo::sparkRect(p, Camera{}), {40, -1, 3, 3}, "zoom 0");
    Camera cam;
    cam.x = Num(20);
    cam.zoomExp = 70; // scale raw 2054
    // 20 * 2.0068 = 40.1; -1.5 * 2.0068 = -3.0; 3 * 2.0068 = 6.02
    expectRect(zarvo::sparkRect(p, cam), {40, -3, 6, 6}, "zoom 70");
}

TEST(Spark, SpawnMakesARingOfSparks) {
    auto pool = std::make_unique<ColorParticleArray>();
    const pelmsdl::Color3 color{10, 20, 30};
    // Spawning four sparks fills slots 0 to 3 in order and leaves slot 4 untouched.
    pool->spawn(Num(50), Num(60), color, 4);
    // Down, right, up, left at raw 409 before a jitter of at most 0.2 units.
    struct Dir {
        int vx, vy;
    } dirs[] = {{0, 409}, {409, 0}, {0, -409}, {-409, 0}};
    for (int i = 0; i < 4; ++i) {
        const ColorParticle& p = pool->particles[i];
        ASSERT_TRUE(p.active) << i;
        EXPECT_EQ(p.posX, Num(50));
        EXPECT_EQ(p.posY, Num(60));
        EXPECT_EQ(p.color.r, 10);
        EXPECT_EQ(p.color.g, 20);
        EXPECT_EQ(p.color.b, 30);
        // The tolerance of 206 just covers the largest jitter, 0.2 * 1024 = 204.8.
        EXPECT_NEAR(p.velX.data, dirs[i].vx, 206) << i;
        EXPECT_NEAR(p.velY.data, dirs[i].vy, 206) << i;
        EXPECT_EQ(p.accX.data, 0);
        // Every spark gets the same downward acceleration, raw 30, and no sideways acceleration.
        EXPECT_EQ(p.accY.data, 30);
        EXPECT_EQ(p.name, "sparks");
    }
    EXPECT_FALSE(pool->particles[4].active);
}

TEST(Spark, SpawnAddsTheExtraVelocity) {
    auto pool = std::make_unique<ColorParticleArray>();
    // The extra velocity (3, -2) is added to the first direction, raw (0, 409).
    pool->spawn(Num(0), Num(0), {255, 255, 255}, Num(3), Num(-2), 1);
    EXPECT_NEAR(pool->particles[0].velX.data, 3 * 1024, 206);
    EXPECT_NEAR(pool->particles[0].velY.data, -2 * 1024 + 409, 206);
}

TEST(Spark, SpawnDrawsRotationFromTheWholeRange) {
    auto pool = std::make_unique<ColorParticleArray>();
    // 200 sparks fill the whole pool. Each rotation must be a whole number from 0 to 359, and each
    // speed a whole number.
    pool->spawn(Num(0), Num(0), {1, 2, 3}, 200);
    double lowSpeed = 100, highSpeed = -100;
    for (const ColorParticle& p : pool->particles) {
        ASSERT_TRUE(p.active);
        EXPECT_GE(p.rotation, 0);
        EXPECT_LE(p.rotation, 359);
        EXPECT_EQ(p.rotation, std::floor(p.rotation));
        EXPECT_EQ(p.rotationSpeed, std::floor(p.rotationSpeed));
        lowSpeed = std::min(lowSpeed, p.rotationSpeed);
        highSpeed = std::max(highSpeed, p.rotationSpeed);
    }
    // 200 draws from ten values: both ends appear unless the range is wrong.
    EXPECT_EQ(lowSpeed, -5);
    EXPECT_EQ(highSpeed, 4);
}

TEST(Spark, SpawnIntoAFullPoolDropsTheRest) {
    auto pool = std::make_unique<ColorParticleArray>();
    // With 195 slots taken, only 5 of the second batch of 10 fit. The rest are dropped without
    // displacing any active spark.
    pool->spawn(Num(0), Num(0), {1, 2, 3}, 195);
    pool->spawn(Num(7), Num(7), {4, 5, 6}, 10);
    int fromSecond = 0;
    for (const ColorParticle& p : pool->particles) {
        ASSERT_TRUE(p.active);
        fromSecond += p.posX == Num(7) ? 1 : 0;
    }
    EXPECT_EQ(fromSecond, 5);
    // Spawning zero sparks leaves pos where the full pool put it.
    pool->spawn(Num(0), Num(0), {1, 2, 3}, 0);
    EXPECT_EQ(pool->pos, 199);
}

TEST(VisualRandom, UniformRanges) {
    int lo = 1000, hi = -1000;
    for (int i = 0; i < 20000; ++i) {
        // The int range is half-open, so (-3, 4) yields -3 to 3. The double range includes -0.2
        // and excludes 0.2. Equal bounds return that value.
        const int v = zarvo::visualUniformInt(-3, 4);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        const double d = zarvo::visualUniformDouble(-0.2, 0.2);
        ASSERT_GE(d, -0.2);
        ASSERT_LT(d, 0.2);
    }
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(zarvo::visualUniformInt(5, 5), 5);
}

// ---- drawing ----------------------------------------------------------------------

// A 200 x 200 software canvas and plain white textures under a temporary
// data/ folder, so that every drawn picture is an exact tinted square. The
// texture cache keeps its textures for the renderer of the first request, so
// the whole suite shares one renderer.
class ParticleDrawing : public ::testing::Test {
  protected:
    static inline SDL_Surface* canvas = nullptr;
    static inline SDL_Renderer* display = nullptr;
    static inline std::filesystem::path oldDir;
    static inline std::filesystem::path tempDir;

    // Starts SDL video once and makes a software renderer that draws into the 200 x 200 canvas.
    // White 8 x 8 PNGs named projectile, explosion and sparks are written to tempDir/data. The
    // working directory then moves to tempDir so that relative data/ paths find them. mkdtemp
    // makes the folder name unique.
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        canvas = SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(canvas, nullptr) << SDL_GetError();
        display = SDL_CreateSoftwareRenderer(canvas);
        ASSERT_NE(display, nullptr) << SDL_GetError();

        std::string pattern =
            (std::filesystem::temp_directory_path() / "particle_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        tempDir = pattern;
        std::filesystem::create_directory(tempDir / "data");
        SDL_Surface* white = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(white, nullptr);
        SDL_FillRect(white, nullptr, SDL_MapRGBA(white->format, 255, 255, 255, 255));
        for (const char* name : {"projectile", "explosion", "sparks"}) {
            const auto file = tempDir / "data" / (std::string(name) + ".png");
            ASSERT_EQ(IMG_SavePNG(white, file.c_str()), 0) << IMG_GetError();
        }
        SDL_FreeSurface(white);
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(tempDir);
    }

    static void TearDownTestSuite() {
        // The old working directory is restored before the temporary folder is removed.
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(tempDir);
    }

    void SetUp() override {
        // Each test starts from a black canvas; tests call SetUp again to clear it between frames.
        SDL_SetRenderDrawColor(display, 0, 0, 0, 255);
        SDL_RenderClear(display);
    }

    // Reads one pixel as ARGB8888 and unpacks red, green and blue from bits 16, 8 and 0.
    static SDL_Color pixel(int x, int y) {
        std::uint32_t value = 0;
        SDL_Rect one{x, y, 1, 1};
        EXPECT_EQ(SDL_RenderReadPixels(display, &one, SDL_PIXELFORMAT_ARGB8888, &value, 4), 0);
        return SDL_Color{static_cast<std::uint8_t>(value >> 16),
                         static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value),
                         255};
    }
    static bool black(int x, int y) {
        const SDL_Color c = pixel(x, y);
        return c.r == 0 && c.g == 0 && c.b == 0;
    }
    // Uses the same clock as put, so startTicks can be backdated by subtracting an age from it.
    static int now() { return static_cast<int>(SDL_GetTicks()); }
};

TEST_F(ParticleDrawing, SparkIsATintedSquareAtItsPosition) {
    auto pool = std::make_unique<ColorParticleArray>();
    ColorParticle p;
    p.color = {255, 0, 0};
    p.posX = Num(10);
    p.posY = Num(20);
    p.velX = Num(1); // moves one unit before it is drawn
    p.rotationSpeed = 0;
    ASSERT_TRUE(pool->put(p));
    // updateAndDraw moves the spark before drawing it. The 3 x 3 square covers x 11 to 13 and y 20
    // to 22, and the pixels just outside it stay black.
    pool->updateAndDraw(display, Camera{});

    EXPECT_EQ(pool->particles[0].posX, Num(11));
    for (int y = 20; y < 23; ++y) {
        for (int x = 11; x < 14; ++x) {
            const SDL_Color c = pixel(x, y);
            EXPECT_EQ(c.r, 255) << x << "," << y;
            EXPECT_EQ(c.g, 0) << x << "," << y;
        }
    }
    EXPECT_TRUE(black(10, 20));
    EXPECT_TRUE(black(14, 20));
    EXPECT_TRUE(black(11, 19));
    EXPECT_TRUE(black(11, 23));
}

TEST_F(ParticleDrawing, SparkFadesAndIsRetired) {
    auto pool = std::make_unique<ColorParticleArray>();
    ColorParticle fading;
    fading.color = {0, 0, 255};
    fading.posX = Num(50);
    fading.posY = Num(50);
    fading.rotationSpeed = 0;
    ColorParticle old = fading;
    old.posX = Num(100);
    ASSERT_TRUE(pool->put(fading));
    ASSERT_TRUE(pool->put(old));
    // Backdating sets the ages: 425 ms gives an alpha near 175, and 851 ms is past the spark's
    // life.
    pool->particles[0].startTicks = now() - 425;
    pool->particles[1].startTicks = now() - 851;
    pool->updateAndDraw(display, Camera{});

    // About 175 of 255 blended over black; a millisecond may pass meanwhile.
    EXPECT_NEAR(pixel(51, 51).b, 175, 2);
    EXPECT_TRUE(pool->particles[0].active);
    EXPECT_TRUE(black(101, 51));
    EXPECT_FALSE(pool->particles[1].active);
    EXPECT_EQ(pool->particles[1].posX, Num(100)); // retired without moving
}

TEST_F(ParticleDrawing, ShotFliesBurstsAndIsRetired) {
    auto pool = std::make_unique<ProjectileArray>();
    // Start and end coincide, so both the flight square and the burst are centred on (30, 40).
    Projectile p = shot(30, 40, 30, 40, 2, 10);
    p.color = {0, 255, 0};
    ASSERT_TRUE(pool->put(p));
    pool->updateAndDraw(display, Camera{});
    // In flight: a square of side 4 around (30, 40).
    EXPECT_EQ(pixel(28, 38).g, 255);
    EXPECT_EQ(pixel(31, 41).g, 255);
    EXPECT_TRUE(black(27, 40));
    EXPECT_TRUE(black(32, 40));

    SetUp();
    // A shot 400 ms old is 200 ms into its burst.
    pool->projectiles[0].startTicks = now() - 400;
    pool->updateAndDraw(display, Camera{});
    // Bursting: radius 10 * 200 / 250 = 8 around (30, 40).
    EXPECT_EQ(pixel(30, 40).g, 255);
    EXPECT_EQ(pixel(23, 40).g, 255);
    EXPECT_EQ(pixel(36, 46).g, 255);
    EXPECT_TRUE(black(19, 40));
    EXPECT_TRUE(black(41, 40));
    EXPECT_TRUE(pool->projectiles[0].active);

    SetUp();
    // Past 520 ms the shot is retired and nothing is drawn.
    pool->projectiles[0].startTicks = now() - 521;
    pool->updateAndDraw(display, Camera{});
    EXPECT_FALSE(pool->projectiles[0].active);
    EXPECT_TRUE(black(30, 40));
}
