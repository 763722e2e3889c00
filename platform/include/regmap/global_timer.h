// The processor's 64-bit global timer, in its private peripheral page.
#pragma once

#include <cstdint>

namespace regmap::global_timer {

constexpr uint32_t kPagePhysical = 0xF8F00000;
constexpr uint32_t kPageSize = 0x1000;

constexpr uint32_t kCountLow = 0x200;
constexpr uint32_t kCountHigh = 0x204;
constexpr uint32_t kControl = 0x208;
constexpr uint32_t kInterruptStatus = 0x20C;
constexpr uint32_t kComparatorLow = 0x210;
constexpr uint32_t kComparatorHigh = 0x214;
constexpr uint32_t kAutoIncrement = 0x218;

constexpr uint32_t kControlTimerEnable = 1u << 0;
constexpr uint32_t kControlComparatorEnable = 1u << 1;
constexpr uint32_t kControlIrqEnable = 1u << 2;
constexpr uint32_t kControlAutoIncrement = 1u << 3;
constexpr uint32_t kControlPrescalerShift = 8;
constexpr uint32_t kControlPrescalerMask = 0xFFu << kControlPrescalerShift;
constexpr uint32_t kControlWritable = 0xFF0F;

// The timer counts the peripheral clock, half the CPU clock.
constexpr uint64_t kInputHz = 325'000'000;

}  // namespace regmap::global_timer
