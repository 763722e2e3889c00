// The colour path with AVX-512, for processors that have it (colour_row asks the
// processor before calling): 16 words at a time in 32-bit lanes, every step of the
// path in exact integer arithmetic, no table. The round trip moves each field of a
// word by at most one step, and only down (the sums of the conversions come back
// within 1 of each byte, and the low bits of the unpacked bytes are 0), so the
// output word is the input word less one step in each field whose byte came back
// below where it was. Everything in this file is built for AVX-512, so it includes
// nothing but the kernel's own headers.
#include "colour_row.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC takes the target for the rest of the file; clang takes it as an attribute of
// every function defined from here on, after its intrinsics are declared.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC target("avx512f,avx512bw")
// GCC 12 takes the undefined first operand that its own 512-bit intrinsics pass to
// their masked builtins for an uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

#include "colour_coefficients.h"
#include "regmap/pixel16.h"

namespace fabric {

namespace {

namespace px = regmap::pixel16;
using namespace coefficients;

constexpr int kHalf = static_cast<int>(kOne / 2);

inline __m512i c32(int64_t v) {
  return _mm512_set1_epi32(static_cast<int>(v));
}

// round(x * k) for the sums of 8-bit values and coefficients: exact in 32 bits.
inline __m512i times(__m512i x, int64_t k) {
  return _mm512_mullo_epi32(x, c32(k));
}

inline __m512i rounded(__m512i units) {
  return _mm512_srai_epi32(_mm512_add_epi32(units, c32(kHalf)), kFractionBits);
}

// Lanes where `back`, the byte the round trip gives before clamping, lies below
// `byte`: back is byte - 1, byte or byte + 1, and -1 (below a byte of 0) is clamped
// to 0, so the unsigned comparison leaves it out.
inline __mmask16 below(__m512i back, __m512i byte) {
  return _mm512_cmplt_epu32_mask(back, byte);
}

}  // namespace

void colour_row_avx512(const uint16_t* in, uint8_t* luma, uint16_t* out, int n) {
  const __m512i fiveTop = c32(0xF8);
  const __m512i sixTop = c32(0xFC);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i w = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    const __m512i red = _mm512_and_si512(_mm512_srli_epi32(w, px::kRedShift - 3), fiveTop);
    const __m512i blue = _mm512_and_si512(_mm512_srli_epi32(w, px::kBlueShift - 3), fiveTop);
    const __m512i green = _mm512_and_si512(_mm512_slli_epi32(w, 2), sixTop);
    const __m512i y = rounded(_mm512_add_epi32(
        _mm512_add_epi32(times(red, kLumaRed), times(green, kLumaGreen)), times(blue, kLumaBlue)));
    // Cr and Cb less 128: the 128 is a whole number of units and rounds unchanged.
    const __m512i cr = rounded(times(_mm512_sub_epi32(red, y), kCrScale));
    const __m512i cb = rounded(times(_mm512_sub_epi32(blue, y), kCbScale));
    const __m512i redBack = _mm512_add_epi32(y, rounded(times(cr, kRedFromCr)));
    const __m512i blueBack = _mm512_add_epi32(y, rounded(times(cb, kBlueFromCb)));
    const __m512i greenBack = _mm512_add_epi32(
        y, rounded(_mm512_add_epi32(times(cr, kGreenFromCr), times(cb, kGreenFromCb))));
    w = _mm512_mask_sub_epi32(w, below(redBack, red), w, c32(1 << px::kRedShift));
    w = _mm512_mask_sub_epi32(w, below(blueBack, blue), w, c32(1 << px::kBlueShift));
    w = _mm512_mask_sub_epi32(w, below(greenBack, green), w, c32(1 << px::kGreenShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtepi32_epi16(w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + i), _mm512_cvtepi32_epi8(y));
  }
  colour_row_scalar(in + i, luma + i, out + i, n - i);
}

}  // namespace fabric

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
