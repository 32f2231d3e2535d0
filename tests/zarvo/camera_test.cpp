/*
 * Checks the camera's fixed-point mapping between world and screen. Zoom is 1.01 raised to zoomExp
 * and truncated to a raw value with 1024 meaning scale one. Points are mapped relative to the
 * camera corner (x, y), while sizes are scaled without it. The backtrace functions map back the
 * other way. Every conversion to int truncates toward zero, so the expected numbers below are
 * worked out by multiplying or dividing by raw zoom / 1024 and dropping the fraction.
 */
#include "zarvo/camera.hpp"

#include <gtest/gtest.h>

using zarvo::Camera;
using zarvo::Num;

namespace {
// Builds a Num straight from raw fixed-point units, so raw(1535) is 1535/1024 ≈ 1.5 and probes
// truncation between whole values.
Num raw(int64_t d) {
    return Num::fromRawData(d);
}

// Only position and zoom are set; ticksForward keeps its default of zero.
Camera cameraAt(int x, int y, int zoomExp) {
    Camera c;
    c.x = Num(x);
    c.y = Num(y);
    c.zoomExp = zoomExp;
    return c;
}
} // namespace

TEST(Camera, StartsAtOriginWithScaleOne) {
    Camera c;
    EXPECT_EQ(c.x.data, 0);
    EXPECT_EQ(c.y.data, 0);
    EXPECT_EQ(c.ticksForward.data, 0);
    EXPECT_EQ(c.zoomExp, 0);
    // Raw 1024 is scale one; every other expected zoom below reads as raw / 1024.
    EXPECT_EQ(c.zoom().data, 1024);
}

TEST(Camera, ZoomIsPowerOfOnePointZeroOneTruncated) {
    struct Case {
        int zoomExp;
        int64_t raw;
    } cases[] = {{0, 1024},  {1, 1034},   {-1, 1013}, {10, 1131},
                 {-10, 927}, {100, 2769}, {-100, 378}};
    // Worked case: 1.01^10 ≈ 1.10462, times 1024 is 1131.1, truncated to 1131. For -1, 1024 / 1.01
    // ≈ 1013.9 truncates to 1013.
    for (auto c : cases) {
        EXPECT_EQ(cameraAt(0, 0, c.zoomExp).zoom().data, c.raw) << "zoomExp " << c.zoomExp;
    }
}

TEST(Camera, IdentityAtZoomZero) {
    const Camera c;
    for (int v : {0, 1, -1, 37, 799, -600, 100000}) {
        EXPECT_EQ(c.transformX(v), v);
        EXPECT_EQ(c.transformY(v), v);
        EXPECT_EQ(c.transformSize(v), v);
        EXPECT_EQ(c.backtraceX(v), v);
        EXPECT_EQ(c.backtraceY(v), v);
        // backtrackSize returns a Num rather than an int, so it is compared against Num(v).
        EXPECT_EQ(c.backtrackSize(v), Num(v));
    }
}

// Every conversion to int truncates toward zero, on both sides of the origin.
TEST(Camera, TransformsTruncateTowardZero) {
    struct Case {
        const char* what;
        int got;
        int want;
    };
    const Camera origin;
    const Camera at10 = cameraAt(0, 0, 10);
    const Camera moved = cameraAt(100, 50, 10);
    const Case cases[] = {
        {"x raw 1535", origin.transformX(raw(1535)), 1},
        {"x raw -1535", origin.transformX(raw(-1535)), -1},
        {"y raw 1023", origin.transformY(raw(1023)), 0},
        {"y raw -1023", origin.transformY(raw(-1023)), 0},
        {"size raw 2047", origin.transformSize(raw(2047)), 1},
        {"size raw -2047", origin.transformSize(raw(-2047)), -1},
        // 100 * 1.1044921875 = 110.45
        {"x 100 at +10", at10.transformX(100), 110},
        {"x -100 at +10", at10.transformX(-100), -110},
        // Relative to the camera corner: (99 - 100) * 1.1045 = -1.1
        {"x left of corner", moved.transformX(99), -1},
        {"x at corner", moved.transformX(100), 0},
        {"y above corner", moved.transformY(40), -11},
        {"y below corner", moved.transformY(60), 11},
        // Screen -110 is world -99.6
        {"backtrace -110", at10.backtraceX(-110), -99},
        {"backtrace 110", at10.backtraceX(110), 99},
        {"backtrace corner", moved.backtraceX(0), 100},
        {"backtrace y", moved.backtraceY(11), 59},
        {"backtrace y above", moved.backtraceY(-11), 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
}

TEST(Camera, SizesAtZoomTen) {
    const Camera c = cameraAt(100, 50, 10);
    // The camera position does not enter lengths.
    EXPECT_EQ(c.transformSize(16), 17);
    EXPECT_EQ(c.transformSize(Num(16)), 17);
    // 17 divided by 1131/1024 is about 15.39 units, which is 17 * 1024 * 1024 / 1131 ≈ 15761.1
    // raw, truncated to 15761; the negative case mirrors it.
    EXPECT_EQ(c.backtrackSize(17).data, 15761);
    EXPECT_EQ(c.backtrackSize(-17).data, -15761);
}

TEST(Camera, TransformRectangle) {
    // At zoomExp -10 the raw zoom is 927: 800 * 927 / 1024 = 724.2 gives 724, and 600 * 927 / 1024
    // = 543.2 gives 543.
    const SDL_Rect out = cameraAt(0, 0, -10).transform(SDL_Rect{0, 0, 800, 600});
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.w, 724);
    EXPECT_EQ(out.h, 543);

    // Corner relative to the camera, sizes independent of it.
    const SDL_Rect moved = cameraAt(100, 50, 10).transform(SDL_Rect{160, 272, 416, 32});
    EXPECT_EQ(moved.x, 66);  // 60 * 1.1045 = 66.3
    EXPECT_EQ(moved.y, 245); // 222 * 1.1045 = 245.2
    EXPECT_EQ(moved.w, 459); // 416 * 1.1045 = 459.5
    EXPECT_EQ(moved.h, 35);  // 32 * 1.1045 = 35.3
}

TEST(Camera, RoundTripLandsAtOrTowardZero) {
    const Camera c = cameraAt(0, 0, 10);
    const int screen = c.transformX(100);
    EXPECT_EQ(screen, 110);
    // 110 / 1.1045 ≈ 99.6 truncates to 99, so a magnified round trip can lose one unit toward
    // zero.
    EXPECT_EQ(c.backtraceX(screen), 99);

    // Without magnification the round trip is exact.
    const Camera flat = cameraAt(-40, 25, 0);
    for (int v : {-500, -1, 0, 1, 333}) {
        // At zoom 0 both directions are the identity shifted by the corner, so nothing is lost to
        // truncation.
        EXPECT_EQ(flat.backtraceX(flat.transformX(v)), v);
        EXPECT_EQ(flat.backtraceY(flat.transformY(v)), v);
    }
}

TEST(Camera, TicksForwardDoesNotMoveTheView) {
    Camera c = cameraAt(10, 20, 5);
    const Camera before = c;
    // Changing ticksForward must leave all three mappings unchanged.
    c.ticksForward = Num(-1);
    EXPECT_EQ(c.transformX(50), before.transformX(50));
    EXPECT_EQ(c.transformY(50), before.transformY(50));
    EXPECT_EQ(c.backtraceX(50), before.backtraceX(50));
}
