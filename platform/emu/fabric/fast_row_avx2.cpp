// FAST on 32 centres at a time with AVX2, for processors that have it (fast_row
// asks the processor before calling). Everything in this file is built for AVX2,
// so it includes nothing but the kernel.
#include "fast_row.h"

#ifdef FABRIC_HAVE_X86_KERNELS

// GCC takes the target for the rest of the file; clang takes it as an attribute of
// every function defined from here on, after its intrinsics are declared.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#include <immintrin.h>
#endif

#include "fast_row_simd.h"

namespace fabric {

namespace {

struct Avx2 {
  using Reg = __m256i;
  static constexpr int kWidth = 32;
  static Reg load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Reg*>(p)); }
  static void store(uint8_t* p, Reg a) { _mm256_storeu_si256(reinterpret_cast<Reg*>(p), a); }
  static Reg zero() { return _mm256_setzero_si256(); }
  static Reg set1(uint8_t a) { return _mm256_set1_epi8(static_cast<char>(a)); }
  static Reg addsu(Reg a, Reg b) { return _mm256_adds_epu8(a, b); }
  static Reg subsu(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
  static Reg minu(Reg a, Reg b) { return _mm256_min_epu8(a, b); }
  static Reg maxu(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
  static uint32_t nonzero(Reg a) {
    return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero())));
  }
  using Mask = __m256i;
  static Mask zeroLanes(Reg a) { return _mm256_cmpeq_epi8(a, zero()); }
  static Reg select(Mask m, Reg a, Reg b) { return _mm256_blendv_epi8(a, b, m); }
  static Reg keep(Reg a, Reg lanes) {
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(lanes, zero()), a);
  }
};

}  // namespace

int fast_row_avx2(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns) {
  return simd::fast_row<Avx2>(lines, c0, c1, threshold, scores, columns);
}

}  // namespace fabric

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
