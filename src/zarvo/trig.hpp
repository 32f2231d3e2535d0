#pragma once
// Deterministic sine and cosine for lockstep code. The results must be the same
// bits on every peer, whatever its C library or processor, so they are computed
// here in plain IEEE double arithmetic (every step correctly rounded, no fused
// multiply-add, no extended precision): a Cody-Waite reduction by pi/2 with a
// three-part split of pi/2, then minimax polynomials on [-pi/4, pi/4].
// Accuracy: below one ulp, so within one ulp of a correctly rounded libm.

namespace zarvo {

// Largest |x| the reduction handles exactly: 2^19 * pi/2 (about 823550). The
// game only passes angles of a few turns. Beyond it, and for infinities and
// NaN, the functions return NaN.
inline constexpr double trigMaxArgument = 0x1.921fb54442d18p+19;

double detSin(double x);
double detCos(double x);

} // namespace zarvo
