// The video timing controller's generator: control, polarity and generator timing
// registers. Timing writes take effect while register updates are enabled (control
// bit 1); the monitor asks what the generator produces through output().
#pragma once

#include <cstdint>

#include "../device.h"
#include "regmap/vtc.h"

namespace emu {

class TimingController final : public Device {
 public:
  // What the generator drives on the video output.
  struct Output {
    bool running = false;  // enabled, with its active size taken from its own registers
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t h_total = 0;
    uint32_t v_total = 0;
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
