// The colour round trip of one word as 16-bit arithmetic, for the SIMD kernels.
//
// The luma is a sum of three small tables, one per field, in 16-bit lanes:
//   Y = (kLuma.red[R] + kLuma.blue[B] + kLuma.green[G]) >> kLumaShift
// The red and blue tables are the luma weights of colour_luma_weights.h scaled down
// to kLumaShift fraction bits, rounded down; the green table takes up the rest, and
// is built, and checked on every word, below.
//
// With R, G, B the word's fields, the chroma less 128 depends on the offsets
// 8 R - Y and 8 B - Y alone:
//   cr = clamp(round(0.713 (8 R - Y)), -128, 127),  cb likewise with 0.564,
// and each field of the output word is its input field or one less. Red drops by
// one exactly when Y + round(1.403 cr) < 8 R and R > 0 (the clamp of the result to
// 0..255 only matters below 0, where R = 0 keeps it); blue likewise with 1.773 cb;
// green when Y + round(-0.714 cr - 0.344 cb) < 4 G and G > 0. The clamp of the
// chroma never changes any of the three, so the kernels leave it out (their tests
// compare every word with the tables).
//
// The single-coefficient roundings fit a rounding high multiply (x * k + 2^14) >> 15
// of 16-bit lanes, checked here over every value they meet. The green sum does
// not: its coefficients need all their 22 fraction bits. Each of them is a small
// factor times a 16-bit one, though, so the sum is one exact 32-bit dot product of
// (kCrFactor cr, kCbFactor cb) with (kGreenFromCrRest, kGreenFromCbRest).
#pragma once

#include <cstdint>

#include "colour_coefficients.h"
#include "colour_luma_weights.h"

namespace fabric::colour_arithmetic {

constexpr int kFractionBits = coefficients::kFractionBits;
constexpr int32_t kHalf = int32_t{1} << (kFractionBits - 1);

// Multipliers for (x * k + 2^14) >> 15.
constexpr int kCrFromRedOffset = 23363;   // 0.713
constexpr int kCbFromBlueOffset = 18480;  // 0.564
constexpr int kRedFromCrExcess = 13205;   // 1.403 - 1
constexpr int kBlueFromCbExcess = 25332;  // 1.773 - 1

constexpr int kCrFactor = 122;
constexpr int kCbFactor = 51;
constexpr int kGreenFromCrRest = static_cast<int>(coefficients::kGreenFromCr / kCrFactor);
constexpr int kGreenFromCbRest = static_cast<int>(coefficients::kGreenFromCb / kCbFactor);
static_assert(int64_t{kGreenFromCrRest} * kCrFactor == coefficients::kGreenFromCr);
static_assert(int64_t{kGreenFromCbRest} * kCbFactor == coefficients::kGreenFromCb);

// The rounding high multiply of two 16-bit lanes.
constexpr int mulhrs(int x, int k) {
  return (x * k + (1 << 14)) >> 15;
}

constexpr int kLumaShift = 8;

struct LumaTables {
  uint16_t red[32];
  uint16_t blue[32];
  uint16_t green[64];
  bool exact;  // whether the sum gives the luma of every word
};

constexpr int exactLuma(int red, int green, int blue) {
  using namespace luma_weights;
  return (kRed * red + kGreen * green + kBlue * blue + kBias) >> kShift;
}

constexpr LumaTables makeLumaTables() {
  using namespace luma_weights;
  constexpr int kDown = kShift - kLumaShift;
  LumaTables t{};
  for (int v = 0; v < 32; ++v) {
    t.red[v] = static_cast<uint16_t>((kRed * v) >> kDown);
    t.blue[v] = static_cast<uint16_t>((kBlue * v) >> kDown);
  }
  // Each green entry is the least value that keeps every word's sum at or above its
  // luma; it is exact when no sum then passes the luma's next step.
  t.exact = true;
  for (int g = 0; g < 64; ++g) {
    int least = 0, most = 1 << 16;
    for (int r = 0; r < 32; ++r)
      for (int b = 0; b < 32; ++b) {
        const int rest = t.red[r] + t.blue[b];
        const int y = exactLuma(r, g, b);
        least = least > (y << kLumaShift) - rest ? least : (y << kLumaShift) - rest;
        const int top = ((y + 1) << kLumaShift) - 1 - rest;
        most = most < top ? most : top;
      }
    t.green[g] = static_cast<uint16_t>(least);
    if (least > most || t.red[31] + t.blue[31] + least > 0xFFFF) t.exact = false;
  }
  return t;
}

inline constexpr LumaTables kLuma = makeLumaTables();
static_assert(kLuma.exact);

// round(x * c) in whole units, c with 22 fraction bits.
constexpr int rounded(int64_t x, int64_t c) {
  return static_cast<int>(
      (x * c + coefficients::kOne / 2 + 512 * coefficients::kOne) / coefficients::kOne - 512);
}

// Every offset 8 R - Y or 8 B - Y lies in -255..248.
constexpr int kOffsetLeast = -255;
constexpr int kOffsetMost = 248;

constexpr bool offsetsRoundExactly(int k, int64_t c) {
  for (int x = kOffsetLeast; x <= kOffsetMost; ++x)
    if (mulhrs(x, k) != rounded(x, c)) return false;
  return true;
}
static_assert(offsetsRoundExactly(kCrFromRedOffset, coefficients::kCrScale));
static_assert(offsetsRoundExactly(kCbFromBlueOffset, coefficients::kCbScale));

// Without their clamp the chroma reach what the offsets' extremes give.
constexpr int kCrLeast = mulhrs(kOffsetLeast, kCrFromRedOffset);
constexpr int kCrMost = mulhrs(kOffsetMost, kCrFromRedOffset);
constexpr int kCbLeast = mulhrs(kOffsetLeast, kCbFromBlueOffset);
constexpr int kCbMost = mulhrs(kOffsetMost, kCbFromBlueOffset);

constexpr bool chromaRoundsExactly(int k, int64_t c, int least, int most) {
  for (int x = least; x <= most; ++x)
    if (x + mulhrs(x, k) != rounded(x, c)) return false;
  return true;
}
static_assert(chromaRoundsExactly(kRedFromCrExcess, coefficients::kRedFromCr, kCrLeast, kCrMost));
static_assert(chromaRoundsExactly(kBlueFromCbExcess, coefficients::kBlueFromCb, kCbLeast, kCbMost));

// Times their factors the chroma fit 16-bit lanes, and the green sum with its half
// stays inside 32 bits.
static_assert(-kCrLeast * kCrFactor <= 32767 && kCrMost * kCrFactor <= 32767);
static_assert(-kCbLeast * kCbFactor <= 32767 && kCbMost * kCbFactor <= 32767);
static_assert(kGreenFromCrRest >= -32768 && kGreenFromCbRest >= -32768);
static_assert(int64_t{kCrLeast} * coefficients::kGreenFromCr +
                  int64_t{kCbLeast} * coefficients::kGreenFromCb + kHalf <
              (int64_t{1} << 31));
static_assert(int64_t{kCrMost} * coefficients::kGreenFromCr +
                  int64_t{kCbMost} * coefficients::kGreenFromCb >=
              -(int64_t{1} << 31));

}  // namespace fabric::colour_arithmetic
