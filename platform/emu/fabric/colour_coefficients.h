// The colour conversions' coefficients as the fabric stores them: signed fixed point
// with 22 fraction bits, in units of 2^-22. Products with 8-bit values and their
// sums are exact in 64 bits; each result is rounded to the nearest integer (halves
// up) and clamped to a byte.
#pragma once

#include <cstdint>

namespace fabric::coefficients {

constexpr int kFractionBits = 22;
constexpr int64_t kOne = int64_t{1} << kFractionBits;

constexpr int64_t kLumaRed = 1254096;       // 0.299
constexpr int64_t kLumaGreen = 2462056;     // 0.587
constexpr int64_t kLumaBlue = 478150;       // 0.114
constexpr int64_t kCrScale = 2990538;       // 0.713
constexpr int64_t kCbScale = 2365587;       // 0.564
constexpr int64_t kRedFromCr = 5884608;     // 1.403
constexpr int64_t kGreenFromCr = -2994734;  // -0.714
constexpr int64_t kGreenFromCb = -1442841;  // -0.344
constexpr int64_t kBlueFromCb = 7436500;    // 1.773

// Every sum of the conversions lies above -256 (in whole units): adding 256 before
// the division keeps the dividend positive, so that it rounds down.
constexpr int round_to_byte(int64_t units) {
  const int64_t v = (units + kOne / 2 + 256 * kOne) / kOne - 256;
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

}  // namespace fabric::coefficients
