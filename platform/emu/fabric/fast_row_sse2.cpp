// FAST on 16 centres at a time with SSE2, which every x86-64 has.
#include "fast_row.h"

#ifdef FABRIC_HAVE_X86_KERNELS

#include <emmintrin.h>

#include "fast_row_simd.h"

namespace fabric {

namespace {

// The byte operations the kernel uses; u = unsigned saturating or unsigned order.
struct Sse2 {
  using Reg = __m128i;
  static constexpr int kWidth = 16;
  static Reg load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const Reg*>(p)); }
  static void store(uint8_t* p, Reg a) { _mm_storeu_si128(reinterpret_cast<Reg*>(p), a); }
  static Reg zero() { return _mm_setzero_si128(); }
  static Reg set1(uint8_t a) { return _mm_set1_epi8(static_cast<char>(a)); }
  static Reg addsu(Reg a, Reg b) { return _mm_adds_epu8(a, b); }
  static Reg subsu(Reg a, Reg b) { return _mm_subs_epu8(a, b); }
  static Reg minu(Reg a, Reg b) { return _mm_min_epu8(a, b); }
  static Reg maxu(Reg a, Reg b) { return _mm_max_epu8(a, b); }
  // One bit per lane, lane 0 lowest: whether the lane is not 0.
  static uint32_t nonzero(Reg a) {
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero()))) & 0xFFFF;
  }
  // The lanes that are 0, and a choice by them: b in those lanes, a elsewhere.
  using Mask = __m128i;
  static Mask zeroLanes(Reg a) { return _mm_cmpeq_epi8(a, zero()); }
  static Reg select(Mask m, Reg a, Reg b) {
    return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
  }
  // a where `lanes` is not 0, else 0.
  static Reg keep(Reg a, Reg lanes) { return _mm_andnot_si128(_mm_cmpeq_epi8(lanes, zero()), a); }
};

}  // namespace

int fast_row_sse2(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns) {
  return simd::fast_row<Sse2>(lines, c0, c1, threshold, scores, columns);
}

}  // namespace fabric

#endif
