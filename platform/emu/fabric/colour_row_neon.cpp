// The colour path with NEON: 16 words at a time, luma by exact integer arithmetic
// (colour_luma_weights.h) in widening multiplies, output words by table.
#include "colour_row.h"

#if defined(__ARM_NEON)

#include <arm_neon.h>

#include <cstring>

#include "colour_luma_weights.h"
#include "colour_tables.h"
#include "regmap/pixel16.h"

namespace fabric {

namespace {

namespace px = regmap::pixel16;
using namespace luma_weights;

constexpr uint16_t u16(int weight) {
  return static_cast<uint16_t>(weight);
}

// Luma of 4 words from their red, green and blue fields.
inline uint16x4_t luma4(uint16x4_t red, uint16x4_t green, uint16x4_t blue) {
  uint32x4_t sum = vmlal_n_u16(vdupq_n_u32(static_cast<uint32_t>(kBias)), red, u16(kRed));
  sum = vmlal_n_u16(sum, green, u16(kGreen));
  sum = vmlal_n_u16(sum, blue, u16(kBlue));
  return vshrn_n_u32(sum, kShift);
}

// Luma of 8 words.
inline uint16x8_t luma8(uint16x8_t w) {
  const uint16x8_t red = vshrq_n_u16(w, px::kRedShift);
  const uint16x8_t green = vandq_u16(w, vdupq_n_u16(px::kGreenMask));
  const uint16x8_t blue =
      vandq_u16(vshrq_n_u16(w, px::kBlueShift), vdupq_n_u16((1 << px::kBlueBits) - 1));
  return vcombine_u16(luma4(vget_low_u16(red), vget_low_u16(green), vget_low_u16(blue)),
                      luma4(vget_high_u16(red), vget_high_u16(green), vget_high_u16(blue)));
}

// Two output words by table, one 32-bit load and store.
inline void pass2(const uint16_t* table, const uint16_t* in, uint16_t* out) {
  uint32_t words;
  std::memcpy(&words, in, sizeof words);
  const uint32_t result = uint32_t{table[words & 0xFFFF]} | uint32_t{table[words >> 16]} << 16;
  std::memcpy(out, &result, sizeof result);
}

}  // namespace

void colour_row_neon(const uint16_t* in, uint8_t* luma, uint16_t* out, int n) {
  const uint16_t* pass = colour_tables().pass;
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    // Both loads come before the table writes: `out` may be `in`.
    const uint16x8_t w0 = vld1q_u16(in + i);
    const uint16x8_t w1 = vld1q_u16(in + i + 8);
    vst1q_u8(luma + i, vcombine_u8(vqmovn_u16(luma8(w0)), vqmovn_u16(luma8(w1))));
    for (int j = 0; j < 16; j += 2) pass2(pass, in + i + j, out + i + j);
  }
  colour_row_scalar(in + i, luma + i, out + i, n - i);
}

}  // namespace fabric

#endif
