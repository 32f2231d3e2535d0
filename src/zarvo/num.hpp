#pragma once
// Fixed-point numbers: the one number type of every quantity that the peers of a
// lockstep match must compute identically. A Num holds its value scaled by 1024
// (10 fraction bits) in a signed 64-bit integer; every operation is integer
// arithmetic with fixed truncation rules, so equal inputs give equal bits on
// every machine and compiler.

#include <cassert>
#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

namespace zarvo {

namespace numdetail {
// Two's-complement wrapping arithmetic on 64-bit values (signed overflow is
// undefined in C++, so the wrap goes through unsigned arithmetic).
constexpr int64_t wrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t wrapSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t wrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
constexpr int64_t wrapNeg(int64_t a) {
    return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}
// The low 32 bits of x read as a signed 32-bit integer.
constexpr int32_t low32(int64_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
}
// An int scaled by 1024 at 32-bit width, then widened with its sign.
constexpr int64_t scaledInt(int32_t i) {
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(i) * 1024u));
}
// Division truncating toward zero that does not trap on INT64_MIN / -1.
constexpr int64_t divTowardZero(int64_t a, int64_t b) {
    if (b == -1) {
        return wrapNeg(a);
    }
    return a / b;
}
constexpr int cmp(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace numdetail

struct Num {
    int64_t data = 0;

    constexpr Num() = default;
    // The value i, raw i * 1024. Callers pass 32-bit integers; larger values
    // are a programming error.
    constexpr explicit Num(int64_t i) : data(static_cast<int64_t>(static_cast<uint64_t>(i) << 10)) {
        assert(i <= 9007199254740991LL && "Num: integer out of range");
    }
    constexpr explicit Num(int i) : Num(static_cast<int64_t>(i)) {}

    static constexpr Num fromRawData(int64_t d) {
        Num n;
        n.data = d;
        return n;
    }
    // d * 1024 truncated toward zero; NaN or an out-of-range product gives raw -2^63.
    static Num fromDouble(double d);

    // Conversion to int: low32(raw) / 1024 toward zero.
    constexpr explicit operator int() const { return numdetail::low32(data) / 1024; }

    constexpr Num operator-() const { return fromRawData(numdetail::wrapNeg(data)); }

    friend constexpr Num operator+(Num a, Num b) {
        return fromRawData(numdetail::wrapAdd(a.data, b.data));
    }
    friend constexpr Num operator-(Num a, Num b) {
        return fromRawData(numdetail::wrapSub(a.data, b.data));
    }
    friend constexpr Num operator+(Num a, int i) {
        return fromRawData(numdetail::wrapAdd(a.data, numdetail::scaledInt(i)));
    }
    friend constexpr Num operator-(Num a, int i) {
        return fromRawData(numdetail::wrapSub(a.data, numdetail::scaledInt(i)));
    }
    friend constexpr Num operator*(Num a, Num b) {
        return fromRawData(numdetail::wrapMul(a.data, b.data) / 1024);
    }
    friend constexpr Num operator*(Num a, int i) {
        return fromRawData(numdetail::wrapMul(a.data, i));
    }
    friend constexpr Num operator*(int i, Num a) {
        return fromRawData(numdetail::wrapMul(a.data, i));
    }
    friend constexpr Num operator/(Num a, Num b) {
        return fromRawData(numdetail::divTowardZero(numdetail::wrapMul(a.data, 1024), b.data));
    }
    friend constexpr Num operator/(Num a, int i) {
        return fromRawData(numdetail::divTowardZero(a.data, i));
    }

    constexpr Num& operator+=(int i) { return *this = *this + i; }
    constexpr Num& operator+=(Num b) { return *this = *this + b; }
    constexpr Num& operator-=(Num b) { return *this = *this - b; }

    // Three-way comparison: -1, 0 or +1.
    constexpr int opCmp(Num b) const { return numdetail::cmp(data, b.data); }
    constexpr int opCmp(int i) const { return numdetail::cmp(data, numdetail::scaledInt(i)); }

    friend constexpr bool operator==(Num a, Num b) { return a.data == b.data; }
    friend constexpr bool operator==(Num a, int i) { return a.opCmp(i) == 0; }
    friend constexpr std::strong_ordering operator<=>(Num a, Num b) { return a.data <=> b.data; }
    friend constexpr std::strong_ordering operator<=>(Num a, int i) {
        return a.data <=> numdetail::scaledInt(i);
    }

    // "Num(<raw>)".
    std::string toString() const;
};

// floor(sqrt(raw * 1024)) as a raw value; exact for every root below 2^26 raw.
Num sqrt(Num n);
// Nearest whole value, halves up, for n >= 0; negative values move toward zero.
Num round(Num n);

constexpr Num abs(Num n) {
    return n.data < 0 ? -n : n;
}
constexpr Num min(Num a, Num b) {
    return b < a ? b : a;
}
constexpr Num max(Num a, Num b) {
    return a < b ? b : a;
}

std::ostream& operator<<(std::ostream& os, Num n);

} // namespace zarvo
