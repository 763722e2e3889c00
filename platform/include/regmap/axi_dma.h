// A streaming DMA engine in simple (direct register) mode. Its window holds two
// channels: memory-to-stream reads a buffer into the engine's outgoing stream,
// stream-to-memory writes the incoming stream into a buffer. Each channel has a
// control and a status register, a buffer address, and a length register whose
// write starts the transfer; after a stream-to-memory transfer the length register
// holds the number of bytes received.
#pragma once

#include <cstdint>

namespace regmap::axi_dma {

// The two engines of the accelerator: one feeds it, one drains it.
constexpr uint32_t kFeedPhysical = 0x80400000;
constexpr uint32_t kDrainPhysical = 0x80410000;
constexpr uint32_t kWindowSize = 0x10000;

struct ChannelRegs {
  uint32_t control;
  uint32_t status;
  uint32_t address;       // buffer address, low word
  uint32_t address_high;  // high word, for engines with wide addresses (0 here)
  uint32_t length;
};
constexpr ChannelRegs kMm2s{0x00, 0x04, 0x18, 0x1C, 0x28};
constexpr ChannelRegs kS2mm{0x30, 0x34, 0x48, 0x4C, 0x58};

// Control register. Reset is self-clearing and resets both channels.
constexpr uint32_t kControlRun = 1u << 0;
constexpr uint32_t kControlReset = 1u << 2;
constexpr uint32_t kControlIocIrqEnable = 1u << 12;
constexpr uint32_t kControlDelayIrqEnable = 1u << 13;
constexpr uint32_t kControlErrorIrqEnable = 1u << 14;
constexpr uint32_t kControlWritable =
    kControlRun | kControlIocIrqEnable | kControlDelayIrqEnable | kControlErrorIrqEnable;

// Status register. Halted, idle and the error bits are read-only (errors clear only
// with a reset); the interrupt bits are write-1-to-clear.
constexpr uint32_t kStatusHalted = 1u << 0;
constexpr uint32_t kStatusIdle = 1u << 1;
constexpr uint32_t kStatusInternalError = 1u << 4;
constexpr uint32_t kStatusSlaveError = 1u << 5;
constexpr uint32_t kStatusDecodeError = 1u << 6;
constexpr uint32_t kStatusErrorMask = kStatusInternalError | kStatusSlaveError | kStatusDecodeError;
constexpr uint32_t kStatusIocIrq = 1u << 12;
constexpr uint32_t kStatusDelayIrq = 1u << 13;
constexpr uint32_t kStatusErrorIrq = 1u << 14;
constexpr uint32_t kStatusWriteOneToClear = kStatusIocIrq | kStatusDelayIrq | kStatusErrorIrq;

// Transfer lengths in bytes: the length registers are 23 bits wide.
constexpr uint32_t kLengthMask = 0x7FFFFF;

}  // namespace regmap::axi_dma
