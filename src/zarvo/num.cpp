#include "zarvo/num.hpp"

#include <cmath>
#include <cstdint>

namespace zarvo {

Num Num::fromDouble(double d) {
    const double p = d * 1024.0;
    // Out of the int64 range or NaN: the raw value the hardware conversion
    // produces (2^63 is exactly representable, so the bound test is exact).
    if (!(p > -9223372036854775808.0 && p < 9223372036854775808.0)) {
        return fromRawData(INT64_MIN);
    }
    return fromRawData(static_cast<int64_t>(p));
}

Num sqrt(Num n) {
    const int64_t x = numdetail::wrapMul(n.data, 1024);
    if (x < 0) {
        return Num::fromRawData(INT32_MIN);
    }
    // Exact integer square root: start from the floating-point estimate and
    // correct it, so the result is floor(sqrt(x)) whatever the FPU does.
    uint64_t ux = static_cast<uint64_t>(x);
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(ux)));
    while (r > 0 && (r > UINT32_MAX || r * r > ux)) {
        --r;
    }
    while (r + 1 <= UINT32_MAX && (r + 1) * (r + 1) <= ux) {
        ++r;
    }
    if (r > static_cast<uint64_t>(INT32_MAX)) {
        return Num::fromRawData(INT32_MIN);
    }
    return Num::fromRawData(static_cast<int64_t>(r));
}

Num round(Num n) {
    // The remainder takes the sign of raw; the sums wrap like every other
    // operation instead of overflowing at the top of the range.
    const int64_t sub = n.data % 1024;
    if (sub >= 512) {
        return Num::fromRawData(numdetail::wrapAdd(n.data, 1024 - sub));
    }
    return Num::fromRawData(n.data - sub);
}

std::string Num::toString() const {
    return "Num(" + std::to_string(data) + ")";
}

std::ostream& operator<<(std::ostream& os, Num n) {
    return os << n.toString();
}

} // namespace zarvo
