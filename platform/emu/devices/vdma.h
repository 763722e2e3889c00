// The video DMA: a read channel that scans a frame store out to the display and a
// write channel that stores the HDMI input, each run, halted, reset and parked through
// its registers. Transfers are not simulated word by word: the monitor and the HDMI
// source ask a channel what it transfers now (scan()) and move whole frames.
//
// Clearing a channel's run bit stops it taking new frames at once, but the channel
// reports halted only once the frame in flight has ended (at the next frame boundary,
// read from the board's clock); until then its status says neither halted nor idle.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "../clock.h"
#include "../device.h"
#include "../faults.h"
#include "../physical_map.h"
#include "regmap/vdma.h"

namespace emu {

class Vdma final : public Device {
 public:
  enum class Channel { Read, Write };

  // What a channel transfers now.
  struct Scan {
    bool active = false;  // running, transfers started, on a programmed frame store
    bool parked = false;
    uint32_t frame = 0;    // frame store index
    uint32_t address = 0;  // its physical address
    uint32_t lines = 0;
    uint32_t line_bytes = 0;
    uint32_t stride = 0;
  };

  Vdma(Clock& clock, const PhysicalMap& memory, const Faults& faults, uint32_t frame_stores = 3);

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void reset() override;

  // Called from the board's other threads; they take the device mutex themselves.
  Scan scan(Channel channel) const;
  // Called under the device mutex with what a channel transferred just before its run
  // bit was cleared: the last frame the display showed, for example.
  using StopObserver = std::function<void(Channel, const Scan&)>;
  void set_stop_observer(StopObserver observer);

  // Makes channel resets hang (or completes the hanging ones).
  void set_reset_stuck(bool stuck);
  // Control register reads that found a reset still in progress because of the fault.
  uint64_t stuck_reset_polls() const { return stuck_reset_polls_.load(); }

  // Frame period of a channel cycling through its frame stores.
  static constexpr uint64_t kFramePeriodNs = 16'666'667;

 private:
  struct ChannelState {
    const regmap::vdma::ChannelRegs* regs;
    const char* name;
    uint32_t control = 0;
    uint32_t status = 0;  // error and interrupt bits; halted and idle are computed
    uint32_t vsize = 0;
    uint32_t hsize = 0;
    uint32_t delay_stride = 0;
    uint32_t addresses[regmap::vdma::kMaxFrameStores] = {};
    bool started = false;  // the line count was written while running
    bool resetting = false;
    // Geometry and frame stores in effect, taken when the line count is written.
    uint32_t lines = 0;
    uint32_t line_bytes = 0;
    uint32_t stride = 0;
    uint32_t frame_addresses[regmap::vdma::kMaxFrameStores] = {};
    uint64_t start_ns = 0;
    uint64_t halt_ns = 0;  // when a run bit cleared, the time the channel has halted
  };

  ChannelState& state(Channel channel) { return channel == Channel::Read ? read_ : write_; }
  const ChannelState& state(Channel channel) const {
    return channel == Channel::Read ? read_ : write_;
  }
  void reset_channel(ChannelState& ch);
  void write_control(ChannelState& ch, uint32_t value);
  void start_transfers(ChannelState& ch);
  uint32_t read_control(const ChannelState& ch);
  uint32_t read_status(const ChannelState& ch) const;
  bool halted(const ChannelState& ch) const;
  Scan scan_locked(Channel channel) const;
  // The register of a frame-store address, or null.
  uint32_t* frame_store_register(uint32_t offset);

  Clock& clock_;
  const PhysicalMap& memory_;
  const uint32_t configured_stores_;
  bool error_bits_fault_;
  bool stays_halted_fault_;
  bool reset_stuck_fault_;
  bool reported_stuck_ = false;
  std::atomic<uint64_t> stuck_reset_polls_{0};

  ChannelState read_{&regmap::vdma::kRead, "read"};
  ChannelState write_{&regmap::vdma::kWrite, "write"};
  uint32_t park_ = 0;
  uint32_t frame_stores_ = 0;
  StopObserver stop_observer_;
};

}  // namespace emu
