#include "zarvo/trig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using zarvo::detCos;
using zarvo::detSin;

namespace {

// Distance in units in the last place between two finite doubles (counting
// across zero), from their bit patterns mapped onto one ordered integer line.
int64_t ulpDistance(double a, double b) {
    auto ordered = [](double d) {
        const auto bits = std::bit_cast<int64_t>(d);
        return bits < 0 ? INT64_MIN - bits : bits;
    };
    const int64_t ia = ordered(a);
    const int64_t ib = ordered(b);
    return ia > ib ? ia - ib : ib - ia;
}

constexpr double twoPi = 6.283185307179586476925286766559;

void expectWithinOneUlp(double x) {
    const double s = detSin(x);
    const double c = detCos(x);
    ASSERT_LE(ulpDistance(s, std::sin(x)), 1)
        << "sin(" << std::hexfloat << x << ") = " << s << ", libm " << std::sin(x);
    ASSERT_LE(ulpDistance(c, std::cos(x)), 1)
        << "cos(" << std::hexfloat << x << ") = " << c << ", libm " << std::cos(x);
}

} // namespace

// Spawn angles lie in [0, 3 pi): a full turn plus at most half a turn of jitter.
// Sweep well past that, both signs, densely.
TEST(DetTrig, DenseSweepWithinOneUlpOfLibm) {
    constexpr int steps = 2'000'000;
    constexpr double lo = -2.0 * twoPi;
    constexpr double hi = 2.0 * twoPi;
    for (int i = 0; i <= steps; ++i) {
        expectWithinOneUlp(lo + (hi - lo) * i / steps);
    }
}

// The angles that unit waves use: i * (2 pi / count) for the counts content can
// give, plus the jitter range's ends.
TEST(DetTrig, SpawnGridAnglesWithinOneUlpOfLibm) {
    for (int count = 1; count <= 200; ++count) {
        const double angle = twoPi / count;
        for (int i = 0; i <= count; ++i) {
            const double a = i * angle;
            expectWithinOneUlp(a);
            expectWithinOneUlp(a + angle / 2);
            expectWithinOneUlp(std::nextafter(a + angle, 0.0));
        }
    }
}

// Near the multiples of pi/2 the reduction cancels most of its bits; those
// are where a two-part split of pi/2 is not enough.
TEST(DetTrig, NearMultiplesOfHalfPiWithinOneUlpOfLibm) {
    constexpr double halfPi = 1.5707963267948966192313216916398;
    for (int k = -64; k <= 64; ++k) {
        double x = k * halfPi;
        double up = x;
        double down = x;
        for (int step = 0; step < 64; ++step) {
            expectWithinOneUlp(up);
            expectWithinOneUlp(down);
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
        }
    }
}

TEST(DetTrig, TinyAndLargeArgumentsWithinOneUlpOfLibm) {
    const std::vector<double> cases = {
        0.0, -0.0,      0x1p-1074, 0x1p-30,  0x1p-27, 0x1.0000000000001p-27,
        0.3, 0.299999,  0.7853,    0.7854,   0.78125, 0.78126,
        1e3, 12345.678, 8e5,       823549.0, -1e3,    -8e5,
    };
    for (double x : cases) {
        expectWithinOneUlp(x);
    }
    // A coarse sweep over the whole supported range.
    for (double x = 1.0; x < zarvo::trigMaxArgument; x *= 1.001) {
        expectWithinOneUlp(x);
        expectWithinOneUlp(-x);
    }
}

TEST(DetTrig, ExactValuesAndSymmetry) {
    EXPECT_EQ(std::bit_cast<uint64_t>(detSin(0.0)), std::bit_cast<uint64_t>(0.0));
    EXPECT_EQ(std::bit_cast<uint64_t>(detSin(-0.0)), std::bit_cast<uint64_t>(-0.0));
    EXPECT_EQ(detCos(0.0), 1.0);
    for (double x = 0.001; x < 20.0; x += 0.0173) {
        EXPECT_EQ(detSin(-x), -detSin(x)) << x;
        EXPECT_EQ(detCos(-x), detCos(x)) << x;
    }
}

TEST(DetTrig, OutsideTheSupportedRangeGivesNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {inf, -inf, nan, 1e6, -1e6, 1e300}) {
        EXPECT_TRUE(std::isnan(detSin(x))) << x;
        EXPECT_TRUE(std::isnan(detCos(x))) << x;
    }
    EXPECT_FALSE(std::isnan(detSin(zarvo::trigMaxArgument)));
}
