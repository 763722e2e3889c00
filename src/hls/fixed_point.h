// Signed fixed-point numbers of 25 bits with 3 integer bits and 22 fraction bits, as
// the colour conversions of the hardware functions store their coefficients. A value
// is held as its integer count of units of 2^-22; sums of products with 8-bit values
// are exact in 64 bits.
#pragma once

#include <cstdint>

namespace hls::fixed {

constexpr int kFractionBits = 22;
constexpr int64_t kOne = int64_t{1} << kFractionBits;
constexpr int64_t kHalf = kOne / 2;

// A decimal constant as stored: truncated toward minus infinity to whole units.
constexpr int32_t fromDecimal(double x) {
  const double units = x * static_cast<double>(kOne);
  int64_t whole = static_cast<int64_t>(units);  // toward zero
  if (static_cast<double>(whole) > units) --whole;
  return static_cast<int32_t>(whole);
}

// floor(units / 2^22) for any sign.
constexpr int64_t floorUnits(int64_t units) {
  return units >= 0 ? units / kOne : -((-units + kOne - 1) / kOne);
}

// Rounds to the nearest integer (an exact half rounds up) and clamps to 0..255.
constexpr uint8_t roundToByte(int64_t units) {
  const int64_t v = floorUnits(units + kHalf);
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Colour-conversion coefficients.
constexpr int32_t kLumaRed = fromDecimal(0.299);
constexpr int32_t kLumaGreen = fromDecimal(0.587);
constexpr int32_t kLumaBlue = fromDecimal(0.114);
constexpr int32_t kCrScale = fromDecimal(0.713);
constexpr int32_t kCbScale = fromDecimal(0.564);
constexpr int32_t kRedFromCr = fromDecimal(1.403);
constexpr int32_t kGreenFromCr = fromDecimal(-0.714);
constexpr int32_t kGreenFromCb = fromDecimal(-0.344);
constexpr int32_t kBlueFromCb = fromDecimal(1.773);

}  // namespace hls::fixed
