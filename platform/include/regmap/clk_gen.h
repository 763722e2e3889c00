// The programmable pixel clock generator: a 100 MHz reference multiplied by M and
// divided by D and O, programmed through six words in the clock manager's counter
// format (low time, high time, no-count bit, edge bit) and started or stopped through
// the control register.
#pragma once

#include <cstdint>

namespace regmap::clk_gen {

constexpr uint32_t kPhysical = 0x43C10000;
constexpr uint32_t kWindowSize = 0x10000;

constexpr uint32_t kControl = 0x00;
constexpr uint32_t kStatus = 0x04;
constexpr uint32_t kOutputCounter = 0x08;    // O
constexpr uint32_t kFeedbackCounter = 0x0C;  // M
constexpr uint32_t kZero = 0x10;             // reserved, written 0
constexpr uint32_t kInputDivider = 0x14;     // D
constexpr uint32_t kLockLow = 0x18;          // lock setting, bits 31..0
constexpr uint32_t kFilterLockHigh = 0x1C;   // lock setting bits 39..32, loop filter

constexpr uint32_t kControlStart = 1u << 0;
constexpr uint32_t kStatusRunning = 1u << 0;

// Counter words (output and feedback).
constexpr uint32_t kCountLowMask = 0x3F;
constexpr uint32_t kCountHighShift = 6;
constexpr uint32_t kCountHighMask = 0x3Fu << kCountHighShift;
constexpr uint32_t kCountNoCount = 1u << 22;  // counter bypassed: divides by 1
constexpr uint32_t kCountEdge = 1u << 23;     // odd count
constexpr uint32_t kCountInvalid = 0xFFFFFFFF;

// Input divider word.
constexpr uint32_t kDividerNoCount = 1u << 12;
constexpr uint32_t kDividerEdge = 1u << 13;
constexpr uint32_t kDividerInvalid = kDividerNoCount | kDividerEdge;

// Filter and high lock word.
constexpr uint32_t kLockHighMask = 0xFF;
constexpr uint32_t kFilterShift = 16;
constexpr uint32_t kFilterMask = 0x03FF0000;

constexpr double kReferenceMHz = 100.0;
// The synthesised clock runs at five times the pixel clock.
constexpr double kPixelClockRatio = 5.0;
// Range of the voltage-controlled oscillator (100 M / D).
constexpr double kVcoMinMHz = 600.0;
constexpr double kVcoMaxMHz = 1200.0;

}  // namespace regmap::clk_gen
