/*
 * Turns a pixel frequency into the clock generator's register words. ClkFindParams searches the
 * input divider D, the multiplier M and the output divider O for the closest synthesised
 * frequency. ClkFindReg encodes these factors through ClkCountCalc, ClkDivider and the per-M lock
 * and filter tables into a ClkRegs. ClkWriteReg then stores the six words at fixed offsets from
 * the mapped base. ClkStart and ClkStop write the control register and poll the status register.
 */
#include "dynclk.h"

#include <cmath>

#include "regmap/clk_gen.h"
#include "xil_io.h"

namespace clk = regmap::clk_gen;

// Indexed by M - 1 in ClkFindReg, which has already limited M to 2..64.
const uint64_t lock_lookup[64] = {
    0x31BE8FA401, 0x31BE8FA401, 0x423E8FA401, 0x5AFE8FA401, 0x73BE8FA401,  // M 1..5
    0x8C7E8FA401, 0x9CFE8FA401, 0xB5BE8FA401, 0xCE7E8FA401, 0xE73E8FA401,  // M 6..10
    0xFFF84FA401, 0xFFF39FA401, 0xFFEEEFA401, 0xFFEBCFA401, 0xFFE8AFA401,  // M 11..15
    0xFFE71FA401, 0xFFE3FFA401, 0xFFE26FA401, 0xFFE0DFA401, 0xFFDF4FA401,  // M 16..20
    0xFFDDBFA401, 0xFFDC2FA401, 0xFFDA9FA401, 0xFFD90FA401, 0xFFD90FA401,  // M 21..25
    0xFFD77FA401, 0xFFD5EFA401, 0xFFD5EFA401, 0xFFD45FA401, 0xFFD45FA401,  // M 26..30
    0xFFD2CFA401, 0xFFD2CFA401, 0xFFD2CFA401, 0xFFD13FA401, 0xFFD13FA401,  // M 31..35
    0xFFD13FA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401,  // M 36..40
    0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401,  // M 41..45
    0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401,  // M 46..50
    0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401,  // M 51..55
    0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401,  // M 56..60
    0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401, 0xFFCFAFA401,                // M 61..64
};

// Indexed like lock_lookup and shifted and masked into the filter field of the high word.
const uint32_t filter_lookup_low[64] = {
    0x05F, 0x057, 0x07B, 0x05B, 0x06B, 0x073, 0x073, 0x073,  // M 1..8
    0x073, 0x04B, 0x04B, 0x04B, 0x0B3, 0x053, 0x053, 0x053,  // M 9..16
    0x053, 0x053, 0x053, 0x053, 0x053, 0x053, 0x053, 0x063,  // M 17..24
    0x063, 0x063, 0x063, 0x063, 0x063, 0x063, 0x063, 0x063,  // M 25..32
    0x063, 0x063, 0x063, 0x063, 0x063, 0x093, 0x093, 0x093,  // M 33..40
    0x093, 0x093, 0x093, 0x093, 0x093, 0x093, 0x093, 0x0A3,  // M 41..48
    0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3,  // M 49..56
    0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3, 0x0A3,  // M 57..64
};

namespace {

constexpr uint32_t kMaxCount = 128;
constexpr uint32_t kMinFeedback = 2;
constexpr uint32_t kMaxFeedback = 64;
constexpr uint32_t kMaxInputDiv = 10;  // tried by the search
// The starting best error; a candidate counts only when its error is strictly below it, so a
// search with no usable O leaves best zeroed.
constexpr double kNoCandidate = 2000.0;

// A count n as high time n / 2 and low time n - n / 2, six bits each.
uint32_t low_high(uint32_t n) {
  // Example n = 5 gives high 2 and low 3, so the extra unit of an odd count goes to the low time.
  const uint32_t high = n / 2;
  const uint32_t low = n - high;
  return (low & clk::kCountLowMask) | ((high << clk::kCountHighShift) & clk::kCountHighMask);
}

}  // namespace

double ClkFindParams(double freqMHz, ClkParams* best) {
  *best = ClkParams{0.0, 0, 0, 0};
  // The search compares synthesised frequencies (the pixel frequency times the ratio); the result
  // is scaled back at the end.
  const double target = freqMHz * clk::kPixelClockRatio;
  double bestError = kNoCandidate;
  for (uint32_t d = 1; d <= kMaxInputDiv; ++d) {
    // The multipliers tried keep the oscillator (100 M / D) between 600 and 1200 MHz.
    const uint32_t mMin = 6 * d;
    const uint32_t mMax = 2 * mMin < kMaxFeedback ? 2 * mMin : kMaxFeedback;
    const double inClk = clk::kReferenceMHz / d;
    const double k = inClk / target;
    for (uint32_t m = mMin; m <= mMax; ++m) {
      // O rounded to the nearest integer. An O of 0 would give an infinite error and
      // is never chosen; one beyond 32 bits is kept saturated, for the range check of
      // ClkFindReg to reject.
      const double o = std::floor(0.5 + m * k);
      if (!(o >= 1.0)) continue;
      const uint32_t oDiv = o < 4294967296.0 ? static_cast<uint32_t>(o) : 0xFFFFFFFFu;
      // For a 74.25 MHz pixel clock (target 371.25), D = 1 and M = 11 give O = floor(0.5 + 2.96) =
      // 3, which is 366.67 MHz with an error of 4.58.
      const double out = m * (inClk / o);
      const double error = std::fabs(out - target);
      // The comparison is strict, so among equal errors the first one found is kept: the smaller D
      // first, then the smaller M.
      if (error < bestError) {
        *best = ClkParams{out, m, oDiv, d};
        bestError = error;
      }
    }
  }
  // Only freqMHz is scaled back; M, O and D stay factors of the synthesised clock.
  best->freqMHz /= clk::kPixelClockRatio;
  return bestError / clk::kPixelClockRatio;
}

uint32_t ClkCountCalc(uint32_t n) {
  if (n == 0 || n > kMaxCount) return clk::kCountInvalid;
  if (n == 1) return clk::kCountNoCount | low_high(2);  // low and high time 1, bypassed
  // Odd counts also set the edge bit, while n = 4 gives low 2, high 2 and no edge bit.
  return low_high(n) | (n % 2 ? clk::kCountEdge : 0);
}

uint32_t ClkDivider(uint32_t n) {
  // Uses the same encoding as ClkCountCalc, with the divider register's own flag and invalid
  // values.
  if (n == 0 || n > kMaxCount) return clk::kDividerInvalid;
  if (n == 1) return clk::kDividerNoCount | low_high(2);
  return low_high(n) | (n % 2 ? clk::kDividerEdge : 0);
}

int ClkFindReg(ClkRegs* regs, const ClkParams* params) {
  const uint32_t m = params->feedbackMult;
  const uint32_t o = params->outputDiv;
  const uint32_t d = params->inputDiv;
  // This range check keeps the table index m - 1 below within 1..63.
  if (m < kMinFeedback || m > kMaxFeedback) return 0;
  if (o < 1 || o > kMaxCount) return 0;
  // The counter words are written before D is checked, so a rejected D returns 0 with these words
  // already in regs.
  regs->outputCounterWord = ClkCountCalc(o);
  regs->feedbackCounterWord = ClkCountCalc(m);
  regs->zeroWord = 0;
  if (d < 1 || d > kMaxCount) return 0;
  regs->inputDividerWord = ClkDivider(d);
  const uint64_t lock = lock_lookup[m - 1];
  const uint32_t filter = filter_lookup_low[m - 1];
  // The 40-bit lock value is split: the low 32 bits form one word, and the upper bits are masked
  // in beneath the shifted filter bits.
  regs->lockWordLow = static_cast<uint32_t>(lock & 0xFFFFFFFF);
  regs->filterLockWordHigh = (static_cast<uint32_t>(lock >> 32) & clk::kLockHighMask) |
                             ((filter << clk::kFilterShift) & clk::kFilterMask);
  return 1;
}

void ClkWriteReg(const ClkRegs* regs, uintptr_t clockBase) {
  // The words are written in ClkRegs member order, each to its own register offset.
  Xil_Out32(clockBase + clk::kOutputCounter, regs->outputCounterWord);
  Xil_Out32(clockBase + clk::kFeedbackCounter, regs->feedbackCounterWord);
  Xil_Out32(clockBase + clk::kZero, regs->zeroWord);
  Xil_Out32(clockBase + clk::kInputDivider, regs->inputDividerWord);
  Xil_Out32(clockBase + clk::kLockLow, regs->lockWordLow);
  Xil_Out32(clockBase + clk::kFilterLockHigh, regs->filterLockWordHigh);
}

void ClkStart(uintptr_t clockBase) {
  Xil_Out32(clockBase + clk::kControl, clk::kControlStart);
  // Returns only once the status register shows the running bit.
  while ((Xil_In32(clockBase + clk::kStatus) & clk::kStatusRunning) == 0) {
  }
}

void ClkStop(uintptr_t clockBase) {
  Xil_Out32(clockBase + clk::kControl, 0);
  // Returns only once the running bit has cleared.
  while ((Xil_In32(clockBase + clk::kStatus) & clk::kStatusRunning) != 0) {
  }
}
