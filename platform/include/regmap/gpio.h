// The dual-channel GPIO of the capture path: a data and a direction register per
// channel (a set direction bit is an input) and the interrupt registers.
#pragma once

#include <cstdint>

namespace regmap::gpio {

constexpr uint32_t kPhysical = 0x41210000;
constexpr uint32_t kWindowSize = 0x10000;

constexpr uint32_t kData1 = 0x00;
constexpr uint32_t kDirection1 = 0x04;
constexpr uint32_t kData2 = 0x08;
constexpr uint32_t kDirection2 = 0x0C;
constexpr uint32_t kGlobalIrqEnable = 0x11C;
constexpr uint32_t kIrqStatus = 0x120;  // write 1 to clear
constexpr uint32_t kIrqEnable = 0x128;

// Distance between the two channels' registers.
constexpr uint32_t kChannelStride = kData2 - kData1;

constexpr uint32_t kGlobalIrqEnableBit = 1u << 31;
constexpr uint32_t kIrqChannelMask = 0x3;

// How the capture path is wired: channel 1 bit 0 enables the HDMI input; channel 2
// bit 0 reads 1 once the input is ready.
constexpr uint32_t kInputEnableBit = 1u << 0;
constexpr uint32_t kInputReadyBit = 1u << 0;

}  // namespace regmap::gpio
