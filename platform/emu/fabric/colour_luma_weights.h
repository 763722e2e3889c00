// Luma from the fields of a word in 16-bit multiplies with 32-bit sums:
//   Y = (kRed * red + kGreen * green + kBlue * blue + kBias) >> kShift
// with red, blue of 5 bits and green of 6, as they sit in the word. The weights are
// the luma coefficients scaled for each field's width and rounded to 13 fraction
// bits, and the bias is chosen with them, so that this gives the rounded luma of
// every one of the 65536 words (the kernels' tests compare them all with the table).
// Every weight and the bias fit a signed 16-bit lane, for pairwise multiply-adds.
#pragma once

namespace fabric::luma_weights {

constexpr int kShift = 13;
constexpr int kRed = 19595;
constexpr int kGreen = 19235;
constexpr int kBlue = 7471;
constexpr int kBias = 4080;

static_assert(kRed < 32768 && kGreen < 32768 && kBlue < 32768 && kBias < 32768);
// The largest sum fits 32 bits with room to spare.
static_assert(31L * kRed + 63L * kGreen + 31L * kBlue + kBias < (1L << 21));

}  // namespace fabric::luma_weights
