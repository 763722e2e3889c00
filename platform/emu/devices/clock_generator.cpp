#include "clock_generator.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace emu {

namespace cg = regmap::clk_gen;

namespace {

constexpr uint32_t kMaxCount = 128;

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
  if (word & ~(fields | no_count | edge)) return 0;
  const uint32_t low = six_bits(word & cg::kCountLowMask);
  const uint32_t high = six_bits((word & cg::kCountHighMask) >> cg::kCountHighShift);
  if (word & no_count) return (word & edge) == 0 && low == 1 && high == 1 ? 1 : 0;
  if (low != high && low != high + 1) return 0;
  if (((word & edge) != 0) != (low != high)) return 0;
  return low + high;
}

}  // namespace

ClockGenerator::ClockGenerator(const Faults& faults)
    : Device("pixel clock generator"), never_locks_(faults.clock_never_locks) {
  reset();
}

void ClockGenerator::reset() {
  control_ = 0;
  std::fill(std::begin(words_), std::end(words_), 0);
  started_ = false;
  factors_ = Factors{};
}

ClockGenerator::Factors ClockGenerator::decode(const uint32_t words[6]) {
  Factors f;
  f.o = decode_count(words[word_index(cg::kOutputCounter)], cg::kCountNoCount, cg::kCountEdge);
  f.m = decode_count(words[word_index(cg::kFeedbackCounter)], cg::kCountNoCount, cg::kCountEdge);
  f.d = decode_count(words[word_index(cg::kInputDivider)], cg::kDividerNoCount, cg::kDividerEdge);
  if (f.o == 0 || f.m < 2 || f.d == 0 || f.o > kMaxCount || f.m > 64 || f.d > kMaxCount) return f;
  if (words[word_index(cg::kZero)] != 0) return f;
  const double vco = cg::kReferenceMHz * f.m / f.d;
  if (vco < cg::kVcoMinMHz || vco > cg::kVcoMaxMHz) return f;
  f.pixel_mhz = vco / f.o / cg::kPixelClockRatio;
  f.valid = true;
  return f;
}

void ClockGenerator::report_unlocked() {
  unlocked_polls_.fetch_add(1);
  if (reported_) return;
  reported_ = true;
  if (never_locks_)
    std::fprintf(stderr, "emu: pixel clock generator never locks; waiting\n");
  else
    std::fprintf(stderr,
                 "emu: pixel clock generator cannot lock: its words give M %u, D %u, O %u; "
                 "waiting\n",
                 factors_.m, factors_.d, factors_.o);
}

uint32_t ClockGenerator::read(uint32_t offset) {
  switch (offset) {
    case cg::kControl:
      return control_;
    case cg::kStatus:
      if (locked()) return cg::kStatusRunning;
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
  return started_ ? factors_ : Factors{};
}

void ClockGenerator::set_never_locks(bool never) {
  std::lock_guard<std::mutex> lock(mutex());
  never_locks_ = never;
}

}  // namespace emu
