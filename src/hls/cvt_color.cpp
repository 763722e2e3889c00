/*
 * Per-pixel colour conversions behind CvtColor. Luma is the fixed-point weighted sum of R, G and
 * B, and each chroma value is the scaled difference from luma offset by 128, rounded and clamped
 * to a byte.
 */
#include "hls/cvt_color.h"

#include "hls/fixed_point.h"

namespace hls {

using namespace fixed;

uint8_t lumaOf(uint8_t b, uint8_t g, uint8_t r) {
  return roundToByte(int64_t{kLumaRed} * r + int64_t{kLumaGreen} * g + int64_t{kLumaBlue} * b);
}

Scalar<3, unsigned char> bgrToYCrCb(const Scalar<3, unsigned char>& bgr) {
  const uint8_t b = bgr.val[0], g = bgr.val[1], r = bgr.val[2];
  const int y = lumaOf(b, g, r);
  Scalar<3, unsigned char> out;
  out.val[0] = static_cast<unsigned char>(y);
  // Pure red (0, 0, 255) gives Y 76 and a Cr of (255 - 76) x 0.713 + 128, about 255.6, which
  // clamps to 255.
  out.val[1] = roundToByte(int64_t{r - y} * kCrScale + 128 * kOne);
  out.val[2] = roundToByte(int64_t{b - y} * kCbScale + 128 * kOne);
  return out;
}

Scalar<3, unsigned char> yCrCbToBgr(const Scalar<3, unsigned char>& ycrcb) {
  const int64_t y = int64_t{ycrcb.val[0]} * kOne;
  // The chroma is recentred on zero before the inverse coefficients are applied.
  const int cr = ycrcb.val[1] - 128, cb = ycrcb.val[2] - 128;
  Scalar<3, unsigned char> out;
  out.val[0] = roundToByte(y + int64_t{cb} * kBlueFromCb);
  out.val[1] = roundToByte(y + int64_t{cr} * kGreenFromCr + int64_t{cb} * kGreenFromCb);
  out.val[2] = roundToByte(y + int64_t{cr} * kRedFromCr);
  return out;
}

}  // namespace hls
