// Luma from the fields of a word for 16-bit multiplies with 32-bit sums. The bytes
// of a word are r << 3, g << 2 and b << 3 (r, b of 5 bits, g of 6), so the weights
// of the fields are 8, 4 and 8 times the luma coefficients. Each weight is split
// into a high part (units of 2^11) and a low part, both below 2^15:
//   sum = high * 2^11 + low,  Y = floor((sum + 2^21) / 2^22)
//                               = (high + ((low + 2^21) >> 11)) >> 11,
// exact, since the low part's remainder below 2^11 cannot carry into Y.
#pragma once

#include "colour_coefficients.h"
#include "regmap/pixel16.h"

namespace fabric::luma_split {

constexpr int kSplit = 11;
constexpr int kHalfLow = 1 << 21;
constexpr int64_t kRedWeight = coefficients::kLumaRed << (8 - regmap::pixel16::kRedBits);
constexpr int64_t kGreenWeight = coefficients::kLumaGreen << (8 - regmap::pixel16::kGreenBits);
constexpr int64_t kBlueWeight = coefficients::kLumaBlue << (8 - regmap::pixel16::kBlueBits);
constexpr int kRedHigh = static_cast<int>(kRedWeight >> kSplit);
constexpr int kRedLow = static_cast<int>(kRedWeight & ((1 << kSplit) - 1));
constexpr int kGreenHigh = static_cast<int>(kGreenWeight >> kSplit);
constexpr int kGreenLow = static_cast<int>(kGreenWeight & ((1 << kSplit) - 1));
constexpr int kBlueHigh = static_cast<int>(kBlueWeight >> kSplit);
constexpr int kBlueLow = static_cast<int>(kBlueWeight & ((1 << kSplit) - 1));
static_assert(kRedHigh < 32768 && kGreenHigh < 32768 && kBlueHigh < 32768);
static_assert(2 * kSplit == coefficients::kFractionBits);

}  // namespace fabric::luma_split
