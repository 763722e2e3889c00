// The colour path with SSE2: 16 words at a time, luma by exact integer arithmetic
// (colour_luma_weights.h), output words by table.
#include "colour_row.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include <cstring>

#include "colour_luma_weights.h"
#include "colour_tables.h"
#include "regmap/pixel16.h"

namespace fabric {

namespace {

namespace px = regmap::pixel16;
using namespace luma_weights;

inline __m128i pair(int low, int high) {
  return _mm_set1_epi32(low | (high << 16));
}

// Luma of 4 words, each in a 32-bit lane as (red | green << 16) and (blue | 1 << 16).
inline __m128i luma4(__m128i redGreen, __m128i blueOne) {
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(redGreen, pair(kRed, kGreen)),
                                    _mm_madd_epi16(blueOne, pair(kBlue, kBias)));
  return _mm_srli_epi32(sum, kShift);
}

// Luma of 8 words as 16-bit lanes.
inline __m128i luma8(__m128i w) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i red = _mm_srli_epi16(w, px::kRedShift);
  const __m128i green = _mm_and_si128(w, _mm_set1_epi16(px::kGreenMask));
  const __m128i blue =
      _mm_and_si128(_mm_srli_epi16(w, px::kBlueShift), _mm_set1_epi16((1 << px::kBlueBits) - 1));
  const __m128i lo = luma4(_mm_unpacklo_epi16(red, green), _mm_unpacklo_epi16(blue, one));
  const __m128i hi = luma4(_mm_unpackhi_epi16(red, green), _mm_unpackhi_epi16(blue, one));
  return _mm_packs_epi32(lo, hi);
}

// Two output words by table, one 32-bit load and store.
inline void pass2(const uint16_t* table, const uint16_t* in, uint16_t* out) {
  uint32_t words;
  std::memcpy(&words, in, sizeof words);
  const uint32_t result = uint32_t{table[words & 0xFFFF]} | uint32_t{table[words >> 16]} << 16;
  std::memcpy(out, &result, sizeof result);
}
}  // namespace

void colour_row_sse2(const uint16_t* in, uint8_t* luma, uint16_t* out, int n) {
  const uint16_t* pass = colour_tables().pass;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + i), _mm_packus_epi16(luma8(w0), luma8(w1)));
    for (int j = 0; j < 16; j += 2) pass2(pass, in + i + j, out + i + j);
  }
  colour_row_scalar(in + i, luma + i, out + i, n - i);
}

}  // namespace fabric

#endif
