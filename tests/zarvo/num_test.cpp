/*
 * Checks zarvo::Num, a fixed-point number whose data field holds the value times 1024. The cases
 * cover construction from ints and doubles, the truncation and wrapping rule of each arithmetic
 * operator, conversion to int, comparisons, round, sqrt and the printed form. Most operands are
 * built through raw, which sets data directly, so every expected result can be written as an exact
 * integer. Each table is run in one loop, with a description or the input streamed into the
 * failure message.
 */
#include "zarvo/num.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using zarvo::Num;

namespace {
// Sets data to d as it stands, with no scaling by 1024.
Num raw(int64_t d) {
    return Num::fromRawData(d);
}
} // namespace

TEST(Num, IntegerConstructionScalesBy1024) {
    EXPECT_EQ(Num(3).data, 3072);
    EXPECT_EQ(Num(-1).data, -1024);
    EXPECT_EQ(Num().data, 0);
}

// 1.01 * 1024 = 1034.24 truncates to 1034 and -0.0009 truncates to 0. Out-of-range values and NaN
// all give INT64_MIN.
TEST(Num, FromDoubleTruncatesTowardZero) {
    struct Case {
        double in;
        int64_t raw;
    } cases[] = {
        {2.5, 2560},
        {1.01, 1034},
        {-0.0009, 0},
        {-1.01, -1034},
        {0.0, 0},
        {1e300, INT64_MIN},
        {-1e300, INT64_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT64_MIN},
    };
    for (auto c : cases) {
        EXPECT_EQ(Num::fromDouble(c.in).data, c.raw) << c.in;
    }
}

// Worked examples: 1414 / 1000 scales first, so 1447936 / 1000 = 1447; 1.5 * 1.5 is 1536 * 1536 /
// 1024 = 2304; 1 / 3 is (1024 << 10) / 3072 = 341. An int added or subtracted is scaled at 32
// bits, so 2097152 * 1024 = 2^31 wraps to -2^31. Multiplying or dividing by an int works on the
// raw value without rescaling, so 7168 / 2 = 3584.
TEST(Num, ArithmeticTruncationRules) {
    struct Case {
        const char* what;
        Num got;
        int64_t raw;
    } cases[] = {
        {"1414 / int 1000", Num(1414) / 1000, 1447},
        {"7 / int 2", Num(7) / 2, 3584},
        {"raw -3 / int 2", raw(-3) / 2, -1},
        {"1.5 * 1.5", raw(1536) * raw(1536), 2304},
        {"raw -1 * raw 1", raw(-1) * raw(1), 0},
        {"1 / 3", Num(1) / Num(3), 341},
        {"-1 / 3", Num(-1) / Num(3), -341},
        {"raw 5 * int 3 (no rescaling)", raw(5) * 3, 15},
        {"int 3 * raw 5", 3 * raw(5), 15},
        {"2 + int 3", Num(2) + 3, 5120},
        {"2 - int 3", Num(2) - 3, -1024},
        {"add int 2097152 wraps at 32 bits", Num(0) + 2097152, -2147483648LL},
        {"negate", -Num(2), -2048},
        {"negate INT64_MIN stays", -raw(INT64_MIN), INT64_MIN},
        {"add wraps", raw(INT64_MAX) + raw(1), INT64_MIN},
        {"sub wraps", raw(INT64_MIN) - raw(1), INT64_MAX},
        // The product wraps to 64 bits before the division toward zero.
        {"product wraps before dividing", raw(INT64_MAX) * raw(2048), -2},
        {"2^40 * 2^40 wraps to 0", raw(int64_t(1) << 40) * raw(int64_t(1) << 40), 0},
        {"raw -1 * raw 1023 toward zero", raw(-1) * raw(1023), 0},
        // The dividend is shifted with wrapping before the division.
        {"dividend shift wraps", raw(int64_t(1) << 54) / raw(1), 0},
        {"raw -5 / raw 2048 toward zero", raw(-5) / Num(2), -2},
        {"shifted INT64_MIN / raw -1 wraps", raw(INT64_MIN / 1024) / raw(-1), INT64_MIN},
        {"int product wraps", raw(INT64_MAX) * 2, -2},
        {"raw -7 / int 2 toward zero", raw(-7) / 2, -3},
        {"INT64_MIN / int -1 wraps", raw(INT64_MIN) / -1, INT64_MIN},
        {"sub int 2097152 wraps at 32 bits", Num(0) - 2097152, 2147483648LL},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.got.data, c.raw) << c.what;
    }
}

TEST(Num, CompoundAssignmentStoresAndReturns) {
    Num a(1);
    // Each compound assignment stores the result in a and also returns it.
    EXPECT_EQ((a += 2).data, 3072);
    EXPECT_EQ((a += Num(1)).data, 4096);
    EXPECT_EQ((a -= Num(3)).data, 1024);
    EXPECT_EQ(a.data, 1024);
}

// Conversion truncates toward zero: -1536 is -1.5 and gives -1, and 1535 is just under 1.5 and
// gives 1.
TEST(Num, ConversionToInt) {
    struct Case {
        int64_t raw;
        int out;
    } cases[] = {{-1536, -1}, {1023, 0}, {-1023, 0}, {3072, 3}, {1535, 1}};
    for (auto c : cases) {
        EXPECT_EQ(static_cast<int>(raw(c.raw)), c.out) << c.raw;
    }
    // Beyond 2^31 raw only the low 32 bits count.
    EXPECT_EQ(static_cast<int>(raw((int64_t(1) << 32) + 2048)), 2);
}

TEST(Num, Comparisons) {
    EXPECT_EQ(Num(5).opCmp(5), 0);
    EXPECT_EQ(Num(5).opCmp(Num(6)), -1);
    EXPECT_EQ(Num(7).opCmp(Num(6)), 1);
    EXPECT_TRUE(Num(5) == 5);
    // 5119 is one raw step below 5 * 1024 = 5120.
    EXPECT_TRUE(raw(5119) < 5);
    EXPECT_TRUE(raw(-1) < Num(0));
    // The int side is scaled at 32-bit width, as in a + i.
    EXPECT_EQ(Num(0).opCmp(2097152), 1);
    EXPECT_TRUE(raw(-2147483648LL) == 2097152);
    EXPECT_TRUE(Num(2097152) > 2097152);
    EXPECT_EQ(zarvo::min(Num(2), Num(-3)).data, -3072);
    EXPECT_EQ(zarvo::max(Num(2), Num(-3)).data, 2048);
    EXPECT_EQ(zarvo::abs(Num(-3)).data, 3072);
}

// 512 (one half) rounds up to 1024, but -2560 (-2.5) and -2969 (about -2.9) both end at -2048,
// nearer zero.
TEST(Num, RoundHalvesUpAndTruncatesNegatives) {
    struct Case {
        int64_t in, out;
    } cases[] = {{512, 1024},
                 {511, 0},
                 {2560, 3072},
                 {2559, 2048},
                 {0, 0},
                 {-2560, -2048},
                 {-2969, -2048},
                 // At the top of the range the result wraps instead of overflowing.
                 {INT64_MAX, INT64_MIN}};
    for (auto c : cases) {
        EXPECT_EQ(zarvo::round(raw(c.in)).data, c.out) << c.in;
    }
}

TEST(Num, SqrtIsExactFloor) {
    // The root is floored: sqrt(2) comes out as raw 1448, because sqrt(2048 * 1024) = 1448.15.
    EXPECT_EQ(zarvo::sqrt(Num(0)).data, 0);
    EXPECT_EQ(zarvo::sqrt(Num(1)).data, 1024);
    EXPECT_EQ(zarvo::sqrt(Num(100)).data, 10240);
    EXPECT_EQ(zarvo::sqrt(Num(2)).data, 1448);
    // Dense sweep against an exact integer root.
    for (int64_t r = 0; r < 3000000; r += 7919) {
        // raw r stands for r / 1024, so its root in raw units is sqrt(r * 1024), and s must be the
        // exact floor of that root.
        int64_t x = r * 1024;
        int64_t s = zarvo::sqrt(raw(r)).data;
        EXPECT_LE(s * s, x);
        EXPECT_GT((s + 1) * (s + 1), x);
    }
    // A negative argument gives INT32_MIN rather than failing.
    EXPECT_EQ(zarvo::sqrt(Num(-1)).data, INT32_MIN);
}

TEST(Num, PrintsRawValue) {
    std::ostringstream os;
    // The printed form shows the raw data inside Num(...), not the scaled value.
    os << Num(-1);
    EXPECT_EQ(os.str(), "Num(-1024)");
    EXPECT_EQ(Num(0).toString(), "Num(0)");
}
