#pragma once
// Every peer must compute every tick bit for bit alike, and the lockstep code
// relies on each double operation being rounded to double. A compiler that
// evaluates floating-point expressions in a wider format (FLT_EVAL_METHOD other
// than 0, as g++ and clang++ do with the x87's 80-bit registers on 32-bit x86)
// rounds differently depending on register use and optimisation level, so peers
// drift apart. The build adds -msse2 -mfpmath=sse on 32-bit x86; this check,
// which the build places in front of every source, stops a build without them.
#include <cfloat>

// clang-format off
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "FLT_EVAL_METHOD is not 0: doubles would be computed with excess precision and lockstep peers would disagree; on 32-bit x86 build with -msse2 -mfpmath=sse"
#endif
// clang-format on
