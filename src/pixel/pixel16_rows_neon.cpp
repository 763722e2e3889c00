// NEON kernels for pixel16_rows.h: 16 pixels per block through the interleaving
// loads and stores of three planes, the scalar loop for the tail.
#include "pixel/pixel16_rows.h"

#ifdef PIXEL_HAVE_NEON_KERNELS

#include <arm_neon.h>

#include "regmap/pixel16.h"

namespace pixel {

namespace {

namespace px = regmap::pixel16;

// How far the top bit of each field moves between its byte and the word: unpacking
// shifts the word right by it (green left), packing shifts the byte's kept bits left
// (green right). Then the bits of the byte that each field keeps.
constexpr int kRedMove = px::kRedShift - (8 - px::kRedBits);
constexpr int kBlueMove = px::kBlueShift - (8 - px::kBlueBits);
constexpr int kGreenMove = (8 - px::kGreenBits) - px::kGreenShift;
static_assert(kRedMove == 8 && kBlueMove == 3 && kGreenMove == 2 && px::kGreenShift == 0);
constexpr uint8_t kRedTop = static_cast<uint8_t>(0xFF << (8 - px::kRedBits));
constexpr uint8_t kBlueTop = static_cast<uint8_t>(0xFF << (8 - px::kBlueBits));

inline uint16x8_t packHalf(uint8x8_t b, uint8x8_t g, uint8x8_t r) {
  return vorrq_u16(vorrq_u16(vshll_n_u8(r, kRedMove), vshll_n_u8(b, kBlueMove)),
                   vmovl_u8(vshr_n_u8(g, kGreenMove)));
}

}  // namespace

void pixel16UnpackNeon(const uint16_t* fb, uint8_t* bgr, long n) {
  const uint8x16_t redTop = vdupq_n_u8(kRedTop);
  const uint8x16_t blueTop = vdupq_n_u8(kBlueTop);
  long i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint16x8_t v0 = vld1q_u16(fb + i);
    const uint16x8_t v1 = vld1q_u16(fb + i + 8);
    uint8x16x3_t out;
    out.val[0] =
        vandq_u8(vcombine_u8(vshrn_n_u16(v0, kBlueMove), vshrn_n_u16(v1, kBlueMove)), blueTop);
    // Green is the low field: the low byte of the shifted word holds it alone.
    out.val[1] =
        vcombine_u8(vmovn_u16(vshlq_n_u16(v0, kGreenMove)), vmovn_u16(vshlq_n_u16(v1, kGreenMove)));
    out.val[2] =
        vandq_u8(vcombine_u8(vshrn_n_u16(v0, kRedMove), vshrn_n_u16(v1, kRedMove)), redTop);
    vst3q_u8(bgr + 3 * i, out);
  }
  pixel16UnpackScalar(fb + i, bgr + 3 * i, n - i);
}

void pixel16PackNeon(const uint8_t* bgr, uint16_t* fb, long n) {
  const uint8x16_t redTop = vdupq_n_u8(kRedTop);
  const uint8x16_t blueTop = vdupq_n_u8(kBlueTop);
  long i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16x3_t in = vld3q_u8(bgr + 3 * i);
    const uint8x16_t b = vandq_u8(in.val[0], blueTop);
    const uint8x16_t g = in.val[1];
    const uint8x16_t r = vandq_u8(in.val[2], redTop);
    vst1q_u16(fb + i, packHalf(vget_low_u8(b), vget_low_u8(g), vget_low_u8(r)));
    vst1q_u16(fb + i + 8, packHalf(vget_high_u8(b), vget_high_u8(g), vget_high_u8(r)));
  }
  pixel16PackScalar(bgr + 3 * i, fb + i, n - i);
}

}  // namespace pixel

#endif
