#include "zarvo/trig.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zarvo {

namespace {

// All constants are given bit-exactly as hexadecimal floating-point literals.

// 2/pi, and pi/2 split into three parts of 33 significant bits each plus the
// tails: n * pio2_k is exact for n < 2^20, which keeps the reduction exact over
// the whole supported range.
constexpr double invPio2 = 0x1.45f306dc9c883p-1;
constexpr double pio2_1 = 0x1.921fb54400000p+0;
constexpr double pio2_1t = 0x1.0b4611a626331p-34;
constexpr double pio2_2 = 0x1.0b4611a600000p-34;
constexpr double pio2_2t = 0x1.3198a2e037073p-69;
constexpr double pio2_3 = 0x1.3198a2e000000p-69;
constexpr double pio2_3t = 0x1.b839a252049c1p-104;
// pi/4 as a double.
constexpr double pio4 = 0x1.921fb54442d18p-1;

// Minimax coefficients of sin(x) = x + x^3 * (S1 + x^2 * (S2 + ...)) on [-pi/4, pi/4].
constexpr double S1 = -0x1.5555555555549p-3;
constexpr double S2 = 0x1.111111110f8a6p-7;
constexpr double S3 = -0x1.a01a019c161d5p-13;
constexpr double S4 = 0x1.71de357b1fe7dp-19;
constexpr double S5 = -0x1.ae5e68a2b9cebp-26;
constexpr double S6 = 0x1.5d93a5acfd57cp-33;

// Minimax coefficients of cos(x) = 1 - x^2/2 + x^4 * (C1 + x^2 * (C2 + ...)) on [-pi/4, pi/4].
constexpr double C1 = 0x1.555555555554cp-5;
constexpr double C2 = -0x1.6c16c16c15177p-10;
constexpr double C3 = 0x1.a01a019cb1590p-16;
constexpr double C4 = -0x1.27e4f809c52adp-22;
constexpr double C5 = 0x1.1ee9ebdb4b1c4p-29;
constexpr double C6 = -0x1.8fae9be8838d4p-37;

// Biased binary exponent of a double.
int exponentOf(double x) {
    return static_cast<int>((std::bit_cast<uint64_t>(x) >> 52) & 0x7ff);
}

// sin(hi + lo) for |hi + lo| <= pi/4, where lo is a small correction of hi.
double kernelSin(double hi, double lo) {
    if (std::fabs(hi) < 0x1p-27) {
        return hi; // sin(x) == x to the last bit
    }
    const double z = hi * hi;
    const double v = z * hi;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    if (lo == 0.0) {
        return hi + v * (S1 + z * r);
    }
    return hi - ((z * (0.5 * lo - v * r) - lo) - v * S1);
}

// cos(hi + lo) for |hi + lo| <= pi/4.
double kernelCos(double hi, double lo) {
    const double ax = std::fabs(hi);
    if (ax < 0x1p-27) {
        return 1.0;
    }
    const double z = hi * hi;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    if (ax < 0.3) {
        return 1.0 - (0.5 * z - (z * r - hi * lo));
    }
    // For larger arguments 1 - z/2 loses bits; take a quarter of x^2 (rounded
    // down to a short mantissa, so it is exact) out of both terms first.
    double qx;
    if (ax > 0.78125) {
        qx = 0.28125;
    } else {
        const uint64_t bits = std::bit_cast<uint64_t>(ax);
        // ax / 4 with the low 32 bits of the mantissa cleared
        qx = std::bit_cast<double>((bits - (uint64_t{2} << 52)) & 0xffffffff00000000ULL);
    }
    const double hz = 0.5 * z - qx;
    const double a = 1.0 - qx;
    return a - (hz - (z * r - hi * lo));
}

struct Reduced {
    int quadrant; // n mod 4
    double hi;    // x - n * pi/2 = hi + lo
    double lo;
};

// Cody-Waite reduction of x by pi/2 for pi/4 < |x| <= reductionLimit.
Reduced reduce(double x) {
    const double t = std::fabs(x);
    const int n = static_cast<int>(t * invPio2 + 0.5);
    const double fn = static_cast<double>(n);
    double r = t - fn * pio2_1; // exact
    double w = fn * pio2_1t;
    double y0 = r - w;
    const int j = exponentOf(t);
    if (j - exponentOf(y0) > 16) {
        // Heavy cancellation: x lies close to a multiple of pi/2, so take the
        // next 33 bits of pi/2 into account.
        double tt = r;
        w = fn * pio2_2;
        r = tt - w;
        w = fn * pio2_2t - ((tt - r) - w);
        y0 = r - w;
        if (j - exponentOf(y0) > 49) {
            tt = r;
            w = fn * pio2_3;
            r = tt - w;
            w = fn * pio2_3t - ((tt - r) - w);
            y0 = r - w;
        }
    }
    const double y1 = (r - y0) - w;
    if (x < 0) {
        return {(-n) & 3, -y0, -y1};
    }
    return {n & 3, y0, y1};
}

bool outOfRange(double x) {
    return !(std::fabs(x) <= trigMaxArgument);
}

} // namespace

double detSin(double x) {
    if (std::fabs(x) <= pio4) {
        return kernelSin(x, 0.0);
    }
    if (outOfRange(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0:
        return kernelSin(red.hi, red.lo);
    case 1:
        return kernelCos(red.hi, red.lo);
    case 2:
        return -kernelSin(red.hi, red.lo);
    default:
        return -kernelCos(red.hi, red.lo);
    }
}

double detCos(double x) {
    if (std::fabs(x) <= pio4) {
        return kernelCos(x, 0.0);
    }
    if (outOfRange(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const Reduced red = reduce(x);
    switch (red.quadrant) {
    case 0:
        return kernelCos(red.hi, red.lo);
    case 1:
        return -kernelSin(red.hi, red.lo);
    case 2:
        return -kernelCos(red.hi, red.lo);
    default:
        return kernelSin(red.hi, red.lo);
    }
}

} // namespace zarvo
