/*
 * Models two GPIO channels, each a data latch and a direction mask, plus interrupt registers that
 * only hold values. Channel 1 bit 0 drives the input enable; channel 2's ready bit depends on that
 * enable, the connected source and the never-ready fault. A channel 2 read that finds the input
 * enabled but not ready is counted and reported once. The setters and input_ready take the device
 * mutex; read and write do not lock themselves.
 */
#include "gpio.h"

#include <cstdio>
#include <mutex>

namespace emu {

namespace gp = regmap::gpio;

Gpio::Gpio(const Faults& faults) : Device("input GPIO"), never_ready_(faults.input_never_ready) {
  reset();
}

void Gpio::reset() {
  // Directions default to all inputs, so after a reset the enable line is low until software makes
  // bit 0 an output and writes 1; the source, the fault and the reported flag survive a reset.
  channels_[0] = ChannelState{};
  channels_[1] = ChannelState{};
  global_irq_enable_ = irq_enable_ = irq_status_ = 0;
}

// The enable line is high when channel 1 bit 0 is an output driven to 1.
bool Gpio::input_enabled() const {
  const ChannelState& ch = channels_[0];
  return (ch.direction & gp::kInputEnableBit) == 0 && (ch.data & gp::kInputEnableBit) != 0;
}

void Gpio::report_not_ready() {
  not_ready_polls_.fetch_add(1);
  if (reported_) return;
  reported_ = true;
  std::fprintf(stderr, never_ready_
                           ? "emu: input GPIO: the HDMI input never becomes ready; waiting\n"
                           : "emu: input GPIO: no HDMI source is connected; waiting for one\n");
}

// Input bits read the lines, output bits the latch.
uint32_t Gpio::read_data(int channel) {
  const ChannelState& ch = channels_[channel];
  uint32_t lines = 0;
  if (channel == 1) {
    // Only a read with the ready bit set as an input and the input enabled counts as not ready;
    // polling with the input disabled is silent.
    if (ready())
      lines |= gp::kInputReadyBit;
    else if (input_enabled() && (ch.direction & gp::kInputReadyBit))
      report_not_ready();
  }
  // With only the ready bit an input, the read gives the line in that bit and the latch in every
  // other; a latch bit under an input direction never shows.
  return (lines & ch.direction) | (ch.data & ~ch.direction);
}

uint32_t Gpio::read(uint32_t offset) {
  switch (offset) {
    case gp::kData1:
      return read_data(0);
    case gp::kDirection1:
      return channels_[0].direction;
    case gp::kData2:
      return read_data(1);
    case gp::kDirection2:
      return channels_[1].direction;
    case gp::kGlobalIrqEnable:
      return global_irq_enable_;
    case gp::kIrqStatus:
      return irq_status_;
    case gp::kIrqEnable:
      return irq_enable_;
    default:
      unimplemented("read", offset);
      return 0;
  }
}

void Gpio::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case gp::kData1:
      // Data writes store every bit, inputs included; latch bits under an input direction appear
      // once the direction makes them outputs.
      channels_[0].data = value;
      break;
    case gp::kDirection1:
      channels_[0].direction = value;
      break;
    case gp::kData2:
      channels_[1].data = value;
      break;
    case gp::kDirection2:
      channels_[1].direction = value;
      break;
    case gp::kGlobalIrqEnable:
      global_irq_enable_ = value & gp::kGlobalIrqEnableBit;
      break;
    case gp::kIrqStatus:
      irq_status_ &= ~(value & gp::kIrqChannelMask);  // write 1 to clear
      break;
    case gp::kIrqEnable:
      irq_enable_ = value & gp::kIrqChannelMask;
      break;
    default:
      unimplemented("write", offset);
      break;
  }
}

void Gpio::set_source_connected(bool connected) {
  std::lock_guard<std::mutex> lock(mutex());
  source_connected_ = connected;
}

void Gpio::set_never_ready(bool never) {
  std::lock_guard<std::mutex> lock(mutex());
  never_ready_ = never;
}

bool Gpio::input_ready() const {
  std::lock_guard<std::mutex> lock(mutex());
  return ready();
}

}  // namespace emu
