/*
 * Models the pixel clock generator as six word registers, a control register and a status
 * register. Writing the start bit while stopped runs decode, which turns the words into M, D and O
 * through decode_count, checks the oscillator range and compares the two lock words with those
 * lock_words builds from the tables for M. The result stays in factors_ until the next start.
 * Status reads running only while the generator is started, the decode was valid and the
 * never-locks fault is off. Polls that find it started but unlocked are counted, and the first
 * prints why.
 */
#include "clock_generator.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace emu {

namespace cg = regmap::clk_gen;

namespace {

// Slot in words_ of a word register, counted in 32-bit words from kOutputCounter; read, write and
// decode all index through it, so a register and the word decode sees are the same slot.
uint32_t word_index(uint32_t offset) {
  return (offset - cg::kOutputCounter) / 4;
}

// A six-bit time of 0 stands for 64.
uint32_t six_bits(uint32_t field) {
  return field == 0 ? 64 : field;
}

// A count from its low and high times and its bypass and edge bits; 0 when the word
// is not one the encoder makes.
uint32_t decode_count(uint32_t word, uint32_t no_count, uint32_t edge) {
  const uint32_t fields = cg::kCountLowMask | cg::kCountHighMask;
  // A bit outside the two time fields, the bypass bit and the edge bit makes the word one the
  // encoder never makes, so it decodes to 0, which decode treats as no count.
  if (word & ~(fields | no_count | edge)) return 0;
  const uint32_t low = six_bits(word & cg::kCountLowMask);
  const uint32_t high = six_bits((word & cg::kCountHighMask) >> cg::kCountHighShift);
  // A bypassed count is 1 only with edge clear and both time fields 1; a bypassed word with
  // anything else decodes to 0.
  if (word & no_count) return (word & edge) == 0 && low == 1 && high == 1 ? 1 : 0;
  // An even count splits equally and an odd one puts the extra tick in the low time, e.g. 7 is low
  // 4, high 3; any other split is rejected.
  if (low != high && low != high + 1) return 0;
  // Edge must be set exactly for the odd split: low 4, high 3 with edge gives 7, without edge 0.
  if (((word & edge) != 0) != (low != high)) return 0;
  // E.g. both fields 0 stand for 64 each, giving 128.
  return low + high;
}

// The clock manager's lock and loop-filter settings, by feedback multiplier M.
struct Setting {
  uint32_t first_m;
  uint32_t last_m;
  uint64_t value;
};

constexpr Setting kLockSettings[] = {
    {1, 2, 0x31BE8FA401},   {3, 3, 0x423E8FA401},   {4, 4, 0x5AFE8FA401},   {5, 5, 0x73BE8FA401},
    {6, 6, 0x8C7E8FA401},   {7, 7, 0x9CFE8FA401},   {8, 8, 0xB5BE8FA401},   {9, 9, 0xCE7E8FA401},
    {10, 10, 0xE73E8FA401}, {11, 11, 0xFFF84FA401}, {12, 12, 0xFFF39FA401}, {13, 13, 0xFFEEEFA401},
    {14, 14, 0xFFEBCFA401}, {15, 15, 0xFFE8AFA401}, {16, 16, 0xFFE71FA401}, {17, 17, 0xFFE3FFA401},
    {18, 18, 0xFFE26FA401}, {19, 19, 0xFFE0DFA401}, {20, 20, 0xFFDF4FA401}, {21, 21, 0xFFDDBFA401},
    {22, 22, 0xFFDC2FA401}, {23, 23, 0xFFDA9FA401}, {24, 25, 0xFFD90FA401}, {26, 26, 0xFFD77FA401},
    {27, 28, 0xFFD5EFA401}, {29, 30, 0xFFD45FA401}, {31, 33, 0xFFD2CFA401}, {34, 36, 0xFFD13FA401},
    {37, 64, 0xFFCFAFA401},
};

constexpr Setting kFilterSettings[] = {
    {1, 1, 0x05F},   {2, 2, 0x057},   {3, 3, 0x07B},   {4, 4, 0x05B},
    {5, 5, 0x06B},   {6, 9, 0x073},   {10, 12, 0x04B}, {13, 13, 0x0B3},
    {14, 23, 0x053}, {24, 37, 0x063}, {38, 47, 0x093}, {48, 64, 0x0A3},
};

template <size_t N>
uint64_t setting_for(const Setting (&table)[N], uint32_t m) {
  for (const Setting& s : table)
    if (m >= s.first_m && m <= s.last_m) return s.value;
  // M outside every range, such as 0 from a word that did not decode, gets 0.
  return 0;
}

// The two lock words the clock manager needs for feedback multiplier m (1..64).
struct LockWords {
  uint32_t low = 0;   // lock setting bits 31..0
  uint32_t high = 0;  // lock setting bits 39..32, loop filter in bits 25..16
};

LockWords lock_words(uint32_t m) {
  const uint64_t lock = setting_for(kLockSettings, m);
  const uint64_t filter = setting_for(kFilterSettings, m);
  LockWords words;
  words.low = static_cast<uint32_t>(lock);
  // The lock setting's bits above 32, cut to kLockHighMask, sit beside the filter setting moved to
  // kFilterShift and cut to kFilterMask; decode compares the whole word, so one wrong bit in
  // either part stops the lock.
  words.high = (static_cast<uint32_t>(lock >> 32) & cg::kLockHighMask) |
               (static_cast<uint32_t>(filter << cg::kFilterShift) & cg::kFilterMask);
  return words;
}

}  // namespace

ClockGenerator::ClockGenerator(const Faults& faults)
    : Device("pixel clock generator"), never_locks_(faults.clock_never_locks) {
  reset();
}

// reported_ and never_locks_ survive a reset, so the unlocked message is said at most once per
// generator.
void ClockGenerator::reset() {
  control_ = 0;
  std::fill(std::begin(words_), std::end(words_), 0);
  started_ = false;
  factors_ = Factors{};
}

// Decodes all three counts first, then keeps only the first problem found, in this order: output
// count, M in 2..64, D nonzero, reserved word 0, oscillator range, then the two lock words. The
// lock words are built even for an out-of-range M but are compared only once M has passed.
ClockGenerator::Factors ClockGenerator::decode(const uint32_t words[6]) {
  Factors f;
  char text[96] = "";
  const uint32_t output = words[word_index(cg::kOutputCounter)];
  const uint32_t feedback = words[word_index(cg::kFeedbackCounter)];
  const uint32_t divider = words[word_index(cg::kInputDivider)];
  const uint32_t zero = words[word_index(cg::kZero)];
  const uint32_t lock_low = words[word_index(cg::kLockLow)];
  const uint32_t filter_lock_high = words[word_index(cg::kFilterLockHigh)];
  f.o = decode_count(output, cg::kCountNoCount, cg::kCountEdge);
  f.m = decode_count(feedback, cg::kCountNoCount, cg::kCountEdge);
  f.d = decode_count(divider, cg::kDividerNoCount, cg::kDividerEdge);
  // A D of 0 skips the division; that case is reported as no division before the range check runs.
  const double vco = f.d != 0 ? cg::kReferenceMHz * f.m / f.d : 0.0;
  const LockWords lock = lock_words(f.m);
  if (f.o == 0)
    std::snprintf(text, sizeof text, "the output counter word 0x%08x is no count", output);
  else if (f.m < 2 || f.m > 64)
    std::snprintf(text, sizeof text, "the feedback counter word 0x%08x is no multiplier 2..64",
                  feedback);
  else if (f.d == 0)
    std::snprintf(text, sizeof text, "the input divider word 0x%08x is no division", divider);
  else if (zero != 0)
    std::snprintf(text, sizeof text, "the reserved word is 0x%08x, not 0", zero);
  else if (vco < cg::kVcoMinMHz || vco > cg::kVcoMaxMHz)
    std::snprintf(text, sizeof text, "M %u / D %u puts the oscillator at %.1f MHz", f.m, f.d, vco);
  else if (lock_low != lock.low)
    std::snprintf(text, sizeof text, "the lock word 0x%08x is not 0x%08x, the setting for M %u",
                  lock_low, lock.low, f.m);
  else if (filter_lock_high != lock.high)
    std::snprintf(text, sizeof text,
                  "the filter and lock word 0x%08x is not 0x%08x, the setting for M %u",
                  filter_lock_high, lock.high, f.m);
  // Empty text means every check passed.
  f.problem = text;
  if (!f.problem.empty()) return f;
  // E.g. an oscillator of 1000 MHz with O 2 gives 500 MHz before the division by kPixelClockRatio.
  f.pixel_mhz = vco / f.o / cg::kPixelClockRatio;
  f.valid = true;
  return f;
}

void ClockGenerator::report_unlocked() {
  unlocked_polls_.fetch_add(1);
  if (reported_) return;
  reported_ = true;
  // The message reflects the state at the first poll only; later polls are counted without a word.
  if (never_locks_)
    std::fprintf(stderr, "emu: pixel clock generator never locks; waiting\n");
  else
    std::fprintf(stderr, "emu: pixel clock generator cannot lock: %s; waiting\n",
                 factors_.problem.c_str());
}

uint32_t ClockGenerator::read(uint32_t offset) {
  switch (offset) {
    case cg::kControl:
      return control_;
    case cg::kStatus:
      if (locked()) return cg::kStatusRunning;
      // Only a started generator counts a poll; a stopped one reads 0 silently.
      if (started_) report_unlocked();
      return 0;
    case cg::kOutputCounter:
    case cg::kFeedbackCounter:
    case cg::kZero:
    case cg::kInputDivider:
    case cg::kLockLow:
    case cg::kFilterLockHigh:
      return words_[word_index(offset)];
    default:
      unimplemented("read", offset);
      return 0;
  }
}

void ClockGenerator::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case cg::kControl: {
      const bool start = (value & cg::kControlStart) != 0;
      // New words take effect when the generator starts.
      if (start && !started_) factors_ = decode(words_);
      started_ = start;
      // Only the start bit is kept; other control bits read back 0.
      control_ = value & cg::kControlStart;
      break;
    }
    case cg::kStatus:
      break;  // read-only
    case cg::kOutputCounter:
    case cg::kFeedbackCounter:
    case cg::kZero:
    case cg::kInputDivider:
    case cg::kLockLow:
    case cg::kFilterLockHigh:
      // A word write does not re-decode; the running factors stay as decoded at the start.
      words_[word_index(offset)] = value;
      break;
    default:
      unimplemented("write", offset);
      break;
  }
}

double ClockGenerator::pixel_mhz() const {
  std::lock_guard<std::mutex> lock(mutex());
  return locked() ? factors_.pixel_mhz : 0.0;
}

ClockGenerator::Factors ClockGenerator::running_factors() const {
  std::lock_guard<std::mutex> lock(mutex());
  // While started this includes invalid factors with their problem text; stopped, it is the
  // default, invalid with no problem.
  return started_ ? factors_ : Factors{};
}

void ClockGenerator::set_never_locks(bool never) {
  std::lock_guard<std::mutex> lock(mutex());
  // No re-decode is needed: locked() reads the flag on every status read and pixel_mhz call.
  never_locks_ = never;
}

}  // namespace emu
