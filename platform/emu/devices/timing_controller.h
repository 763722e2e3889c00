// The video timing controller's generator: control, polarity and generator timing
// registers. Timing writes take effect while register updates are enabled (control
// bit 1); the monitor asks what the generator produces through output() and decides
// whether it is a mode it can show.
#pragma once

#include <cstdint>

#include "../device.h"
#include "regmap/vtc.h"

namespace emu {

class TimingController final : public Device {
 public:
  // What the generator drives on the video output: the timing in effect, field 0.
  // Positions count from the first active pixel of a line and the first active line
  // of a frame.
  struct Output {
    bool running = false;      // enabled
    uint32_t own_sources = 0;  // source-select bits set: values taken from its own registers
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t h_total = 0;
    uint32_t h_sync_start = 0;
    uint32_t h_sync_end = 0;  // first pixel after the sync
    uint32_t v_total = 0;
    uint32_t v_sync_start = 0;
    uint32_t v_sync_end = 0;  // first line after the sync
    uint32_t polarity = 0;    // polarity register: a set bit is an active-high signal
    bool interlaced = false;
  };

  explicit TimingController(std::string name);

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void reset() override;

  // Takes the device mutex.
  Output output() const;

 private:
  static constexpr uint32_t kGenCount = (regmap::vtc::kGenLast - regmap::vtc::kGenFirst) / 4 + 1;
  static uint32_t gen_index(uint32_t offset) { return (offset - regmap::vtc::kGenFirst) / 4; }
  void update();

  uint32_t control_ = 0;
  uint32_t irq_enable_ = 0;
  uint32_t error_ = 0;
  uint32_t gen_written_[kGenCount] = {};  // as last written
  uint32_t gen_active_[kGenCount] = {};   // in effect
};

}  // namespace emu
