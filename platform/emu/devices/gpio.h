// The capture path's dual-channel GPIO. Channel 1 bit 0 drives the HDMI input's
// enable; channel 2 bit 0 reads 1 once a source is connected and the input is enabled.
#pragma once

#include <atomic>
#include <cstdint>

#include "../device.h"
#include "../faults.h"
#include "regmap/gpio.h"

namespace emu {

class Gpio final : public Device {
 public:
  explicit Gpio(const Faults& faults);

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void reset() override;

  // Take the device mutex.
  void set_source_connected(bool connected);
  void set_never_ready(bool never);
  // The input is enabled and reports ready: what the HDMI source needs to send.
  bool input_ready() const;
  // Channel 2 reads that found the input enabled but not ready.
  uint64_t not_ready_polls() const { return not_ready_polls_.load(); }

 private:
  struct ChannelState {
    uint32_t data = 0;                 // output latch
    uint32_t direction = 0xFFFFFFFFu;  // a set bit is an input
  };
  bool input_enabled() const;
  bool ready() const { return input_enabled() && source_connected_ && !never_ready_; }
  uint32_t read_data(int channel);
  void report_not_ready();

  bool never_ready_;
  bool source_connected_ = false;
  bool reported_ = false;
  std::atomic<uint64_t> not_ready_polls_{0};
  ChannelState channels_[2];
  uint32_t global_irq_enable_ = 0;
  uint32_t irq_enable_ = 0;
  uint32_t irq_status_ = 0;
};

}  // namespace emu
