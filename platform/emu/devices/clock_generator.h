// The pixel clock generator. Starting it decodes the six words back into M, D and O;
// it reports running (status bit 0) only when they form a clock the clock manager can
// lock to, with the lock and loop-filter settings that belong to M, so a wrong
// encoding or a wrong setting hangs the product's start as it would on the board.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "../device.h"
#include "../faults.h"
#include "regmap/clk_gen.h"

namespace emu {

class ClockGenerator final : public Device {
 public:
  // The factors the words encode; valid when every word decodes and the oscillator
  // stays in range.
  struct Factors {
    bool valid = false;
    uint32_t m = 0;
    uint32_t d = 0;
    uint32_t o = 0;
    double pixel_mhz = 0.0;  // 100 M / (D O) / 5
    std::string problem;     // why the words make no clock
  };

  explicit ClockGenerator(const Faults& faults);

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void reset() override;

  // The factors of the words written so far, decoded as a start would.
  static Factors decode(const uint32_t words[6]);

  // Take the device mutex.
  // The pixel frequency produced, or 0 while stopped or unlocked.
  double pixel_mhz() const;
  Factors running_factors() const;
  void set_never_locks(bool never);
  // Status reads that found the generator started but not locked.
  uint64_t unlocked_polls() const { return unlocked_polls_.load(); }

 private:
  static constexpr int kWords = 6;
  bool locked() const { return started_ && factors_.valid && !never_locks_; }
  void report_unlocked();

  bool never_locks_;
  bool reported_ = false;
  std::atomic<uint64_t> unlocked_polls_{0};
  uint32_t control_ = 0;
  uint32_t words_[kWords] = {};
  bool started_ = false;
  Factors factors_;  // taken at the start
};

}  // namespace emu
