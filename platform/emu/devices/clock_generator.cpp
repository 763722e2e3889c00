#include "clock_generator.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace emu {

namespace cg = regmap::clk_gen;

namespace {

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
  char text[96] = "";
  const uint32_t output = words[word_index(cg::kOutputCounter)];
  const uint32_t feedback = words[word_index(cg::kFeedbackCounter)];
  const uint32_t divider = words[word_index(cg::kInputDivider)];
  const uint32_t zero = words[word_index(cg::kZero)];
  f.o = decode_count(output, cg::kCountNoCount, cg::kCountEdge);
  f.m = decode_count(feedback, cg::kCountNoCount, cg::kCountEdge);
  f.d = decode_count(divider, cg::kDividerNoCount, cg::kDividerEdge);
  const double vco = f.d != 0 ? cg::kReferenceMHz * f.m / f.d : 0.0;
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
  f.problem = text;
  if (!f.problem.empty()) return f;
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
    std::fprintf(stderr, "emu: pixel clock generator cannot lock: %s; waiting\n",
                 factors_.problem.c_str());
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
