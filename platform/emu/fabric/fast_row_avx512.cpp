// FAST on 64 centres at a time with AVX-512 (byte and word instructions), for
// processors that have it (fast_row asks the processor before calling). Everything
// in this file is built for AVX-512, so it includes nothing but the kernel.
#include "fast_row.h"

#ifdef FABRIC_HAVE_X86_KERNELS

// GCC takes the target for the rest of the file; clang takes it as an attribute of
// every function defined from here on, after its intrinsics are declared.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC target("avx512f,avx512bw")
#include <immintrin.h>
#endif

#include "fast_row_simd.h"

namespace fabric {

namespace {

struct Avx512 {
  using Reg = __m512i;
  static constexpr int kWidth = 64;
  static Reg load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void store(uint8_t* p, Reg a) { _mm512_storeu_si512(p, a); }
  static Reg zero() { return _mm512_setzero_si512(); }
  static Reg set1(uint8_t a) { return _mm512_set1_epi8(static_cast<char>(a)); }
  static Reg addsu(Reg a, Reg b) { return _mm512_adds_epu8(a, b); }
  static Reg subsu(Reg a, Reg b) { return _mm512_subs_epu8(a, b); }
  static Reg minu(Reg a, Reg b) { return _mm512_min_epu8(a, b); }
  static Reg maxu(Reg a, Reg b) { return _mm512_max_epu8(a, b); }
  static uint64_t nonzero(Reg a) { return _mm512_test_epi8_mask(a, a); }
  using Mask = __mmask64;
  static Mask zeroLanes(Reg a) { return _mm512_testn_epi8_mask(a, a); }
  static Reg select(Mask m, Reg a, Reg b) { return _mm512_mask_blend_epi8(m, a, b); }
  static Reg keep(Reg a, Reg lanes) {
    return _mm512_maskz_mov_epi8(_mm512_test_epi8_mask(lanes, lanes), a);
  }
};

}  // namespace

int fast_row_avx512(Lines lines, int c0, int c1, int threshold, uint8_t* scores,
                    uint16_t* columns) {
  return simd::fast_row<Avx512>(lines, c0, c1, threshold, scores, columns);
}

}  // namespace fabric

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
