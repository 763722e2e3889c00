// The video DMA: a read channel (memory to stream, feeding the display) and a write
// channel (stream to memory, storing the input), each with its own control, status
// and frame geometry registers, and a park register shared by both.
#pragma once

#include <cstdint>

namespace regmap::vdma {

constexpr uint32_t kPhysical = 0x43000000;
constexpr uint32_t kWindowSize = 0x10000;

// Registers shared by both channels.
constexpr uint32_t kPark = 0x28;
constexpr uint32_t kVersion = 0x2C;
constexpr uint32_t kFrameStores = 0x48;

// One channel's registers. The read channel's frame registers start at 0x50, the
// write channel's at 0xA0; each has room for 16 frame-store addresses.
struct ChannelRegs {
  uint32_t control;
  uint32_t status;
  uint32_t vsize;
  uint32_t hsize;
  uint32_t delay_stride;
  uint32_t start_address;  // frame store 0; store n at start_address + 4 n
};
constexpr ChannelRegs kRead{0x00, 0x04, 0x50, 0x54, 0x58, 0x5C};
constexpr ChannelRegs kWrite{0x30, 0x34, 0xA0, 0xA4, 0xA8, 0xAC};
constexpr uint32_t kMaxFrameStores = 16;

// Control register.
constexpr uint32_t kControlRun = 1u << 0;
constexpr uint32_t kControlCircular = 1u << 1;  // 0: parked on the park register's frame
constexpr uint32_t kControlReset = 1u << 2;
constexpr uint32_t kControlGenlock = 1u << 3;
constexpr uint32_t kControlFrameCount = 1u << 4;
constexpr uint32_t kControlGenlockSource = 1u << 7;
constexpr uint32_t kControlIrqFrameCountShift = 16;
constexpr uint32_t kControlIrqFrameCountMask = 0xFFu << kControlIrqFrameCountShift;
constexpr uint32_t kControlWritable = kControlRun | kControlCircular | kControlReset |
                                      kControlGenlock | kControlFrameCount | kControlGenlockSource |
                                      kControlIrqFrameCountMask;
// After a reset: halted, circular, one frame per frame-count interrupt.
constexpr uint32_t kControlResetValue = kControlCircular | (1u << kControlIrqFrameCountShift);

// Status register. Halted and idle are read-only; error and interrupt bits are
// write-1-to-clear.
constexpr uint32_t kStatusHalted = 1u << 0;
constexpr uint32_t kStatusIdle = 1u << 1;
constexpr uint32_t kStatusInternalError = 1u << 4;
constexpr uint32_t kStatusSlaveError = 1u << 5;
constexpr uint32_t kStatusDecodeError = 1u << 6;
constexpr uint32_t kStatusStartOfFrameEarly = 1u << 7;
constexpr uint32_t kStatusEndOfLineEarly = 1u << 8;
constexpr uint32_t kStatusStartOfFrameLate = 1u << 11;
constexpr uint32_t kStatusErrorMask = 0x00000FF0;  // bits 11..4
constexpr uint32_t kStatusFrameCountIrq = 1u << 12;
constexpr uint32_t kStatusDelayIrq = 1u << 13;
constexpr uint32_t kStatusErrorIrq = 1u << 14;
constexpr uint32_t kStatusWriteOneToClear =
    kStatusErrorMask | kStatusFrameCountIrq | kStatusDelayIrq | kStatusErrorIrq;

// Park register: the frame each channel repeats while parked, and (read-only) the
// frame each channel is working on.
constexpr uint32_t kParkReadFrameShift = 0;
constexpr uint32_t kParkReadFrameMask = 0x1Fu << kParkReadFrameShift;
constexpr uint32_t kParkWriteFrameShift = 8;
constexpr uint32_t kParkWriteFrameMask = 0x1Fu << kParkWriteFrameShift;
constexpr uint32_t kParkReadWorkingShift = 16;
constexpr uint32_t kParkReadWorkingMask = 0x1Fu << kParkReadWorkingShift;
constexpr uint32_t kParkWriteWorkingShift = 24;
constexpr uint32_t kParkWriteWorkingMask = 0x1Fu << kParkWriteWorkingShift;
constexpr uint32_t kParkWritable = kParkReadFrameMask | kParkWriteFrameMask;

// Frame geometry.
constexpr uint32_t kVsizeMask = 0x1FFF;  // lines, 1..8191
constexpr uint32_t kHsizeMask = 0xFFFF;  // bytes per line
constexpr uint32_t kStrideMask = 0xFFFF;
constexpr uint32_t kFrameDelayShift = 24;
constexpr uint32_t kFrameDelayMask = 0x1Fu << kFrameDelayShift;
constexpr uint32_t kFrameStoresMask = 0x1F;

constexpr uint32_t kVersionValue = 0x62000050;

}  // namespace regmap::vdma
