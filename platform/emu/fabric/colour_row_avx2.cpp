// The colour path with AVX2, for processors that have it (colour_row asks the
// processor before calling): 32 words at a time, luma by exact integer arithmetic
// (colour_luma_weights.h) as in colour_row_sse2.cpp. Everything in this file is built for AVX2, so
// it includes nothing but the kernel's own headers.
#include "colour_row.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC takes the target for the rest of the file; clang takes it as an attribute of
// every function defined from here on, after its intrinsics are declared.
#if defined(__clang__)
#include <immintrin.h>
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#include <immintrin.h>
#endif

#include "colour_luma_weights.h"
#include "colour_tables.h"
#include "regmap/pixel16.h"

namespace fabric {

namespace {

namespace px = regmap::pixel16;
using namespace luma_weights;

inline __m256i pair(int low, int high) {
  return _mm256_set1_epi32(low | (high << 16));
}

// Luma of 8 words, each in a 32-bit lane as (red | green << 16) and (blue | 1 << 16).
inline __m256i luma8(__m256i redGreen, __m256i blueOne) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(redGreen, pair(kRed, kGreen)),
                                       _mm256_madd_epi16(blueOne, pair(kBlue, kBias)));
  return _mm256_srli_epi32(sum, kShift);
}

// Luma of 16 words as 16-bit lanes, in the words' order within each 128-bit half.
inline __m256i luma16(__m256i w) {
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i red = _mm256_srli_epi16(w, px::kRedShift);
  const __m256i green = _mm256_and_si256(w, _mm256_set1_epi16(px::kGreenMask));
  const __m256i blue = _mm256_and_si256(_mm256_srli_epi16(w, px::kBlueShift),
                                        _mm256_set1_epi16((1 << px::kBlueBits) - 1));
  // unpack and pack work within 128-bit halves, so the order comes back unchanged.
  const __m256i lo = luma8(_mm256_unpacklo_epi16(red, green), _mm256_unpacklo_epi16(blue, one));
  const __m256i hi = luma8(_mm256_unpackhi_epi16(red, green), _mm256_unpackhi_epi16(blue, one));
  return _mm256_packs_epi32(lo, hi);
}

// Two output words by table, one 32-bit load and store.
inline void pass2(const uint16_t* table, const uint16_t* in, uint16_t* out) {
  uint32_t words;
  __builtin_memcpy(&words, in, sizeof words);
  const uint32_t result = uint32_t{table[words & 0xFFFF]} | uint32_t{table[words >> 16]} << 16;
  __builtin_memcpy(out, &result, sizeof result);
}
}  // namespace

void colour_row_avx2(const uint16_t* in, uint8_t* luma, uint16_t* out, int n) {
  const uint16_t* pass = colour_tables().pass;
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 16));
    // Bytes in 64-bit quarters 0, 2, 1, 3 after packing within halves.
    const __m256i bytes = _mm256_packus_epi16(luma16(w0), luma16(w1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + i),
                        _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    for (int j = 0; j < 32; j += 2) pass2(pass, in + i + j, out + i + j);
  }
  colour_row_scalar(in + i, luma + i, out + i, n - i);
}

}  // namespace fabric

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
