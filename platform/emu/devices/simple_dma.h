// A streaming DMA engine in simple mode: a memory-to-stream and a stream-to-memory
// channel, each with control, status, address and length registers. Writing the
// length of a running channel starts a transfer on the stream the channel is
// connected to; the status register reads idle once the stream says the transfer is
// done, and the stream-to-memory length register then holds the bytes received.
// A channel whose stream is not connected, or not ready, stays busy, as the
// hardware would. A transfer the stream cannot honour, or a buffer outside DDR,
// stops the channel with error bits.
#pragma once

#include <cstdint>
#include <string>

#include "../device.h"
#include "../physical_map.h"
#include "regmap/axi_dma.h"
#include "stream_port.h"

namespace emu {

class SimpleDma final : public Device {
 public:
  enum class Channel { Mm2s, S2mm };

  SimpleDma(std::string name, const PhysicalMap& memory);

  // Connects a channel to its stream. The stream must outlive the engine's use of
  // it (the board owns both).
  void connect(Channel channel, StreamPort* stream);

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void reset() override;

 private:
  struct ChannelState {
    const regmap::axi_dma::ChannelRegs* regs;
    const char* name;
    StreamPort* stream = nullptr;
    uint32_t control = 0;
    uint32_t status = 0;  // error and interrupt bits; halted and idle are computed
    uint32_t address = 0;
    uint32_t address_high = 0;
    uint32_t length = 0;
    bool busy = false;  // a transfer is under way
    bool idle = false;  // the last transfer completed and nothing started since
  };

  void reset_channel(ChannelState& ch);
  void write_control(ChannelState& ch, uint32_t value);
  void start_transfer(ChannelState& ch, uint32_t length);
  // Takes the stream's answer about a transfer under way.
  void update(ChannelState& ch);
  uint32_t read_status(ChannelState& ch);
  void fail(ChannelState& ch, uint32_t error_bits, const char* why);
  // One line on standard error, once per engine and reason.
  void say_once(bool& said, const ChannelState& ch, const char* what);

  const PhysicalMap& memory_;
  ChannelState mm2s_{&regmap::axi_dma::kMm2s, "memory-to-stream"};
  ChannelState s2mm_{&regmap::axi_dma::kS2mm, "stream-to-memory"};
  bool said_unconnected_ = false;
  bool said_halted_ = false;
  bool said_busy_ = false;
  bool said_error_ = false;
};

}  // namespace emu
