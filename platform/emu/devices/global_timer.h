// The processor's global timer: a 64-bit count of the peripheral clock, computed
// from the board's clock whenever it is read.
#pragma once

#include <atomic>
#include <cstdint>

#include "../clock.h"
#include "../device.h"

namespace emu {

class GlobalTimer final : public Device {
 public:
  explicit GlobalTimer(Clock& clock);

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void reset() override;

  // The count now.
  uint64_t count();
  // Reads of the count's low word so far: one for each reading of the 64-bit count,
  // which the processing loop takes twice a frame. Any thread may ask.
  uint64_t low_word_reads() const { return low_word_reads_.load(std::memory_order_relaxed); }

 private:
  // Folds the time elapsed since the last write into the count.
  void rebase();

  Clock& clock_;
  uint32_t control_ = 0;
  uint64_t count_ = 0;    // count at base_ns_
  uint64_t base_ns_ = 0;  // board time of the last write
  uint32_t comparator_low_ = 0;
  uint32_t comparator_high_ = 0;
  uint32_t auto_increment_ = 0;
  uint32_t interrupt_status_ = 0;
  std::atomic<uint64_t> low_word_reads_{0};
};

}  // namespace emu
