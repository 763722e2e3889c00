// The video timing controller: control and status, and the generator's timing
// registers (active size, frame size, sync positions and polarities).
#pragma once

#include <cstdint>

namespace regmap::vtc {

constexpr uint32_t kOutputPhysical = 0x43C00000;
constexpr uint32_t kInputPhysical = 0x43C20000;
constexpr uint32_t kWindowSize = 0x10000;

constexpr uint32_t kControl = 0x000;
constexpr uint32_t kStatus = 0x004;
constexpr uint32_t kError = 0x008;
constexpr uint32_t kIrqEnable = 0x00C;
constexpr uint32_t kVersion = 0x010;

// Generator registers. Pairs pack a low value in bits 12..0 and a high value in bits
// 28..16.
constexpr uint32_t kGenActiveSize = 0x060;  // h active | v active << 16
constexpr uint32_t kGenTimingStatus = 0x064;
constexpr uint32_t kGenEncoding = 0x068;
constexpr uint32_t kGenPolarity = 0x06C;
constexpr uint32_t kGenHSize = 0x070;      // pixels per line
constexpr uint32_t kGenVSize = 0x074;      // lines per field 0 | field 1 << 16
constexpr uint32_t kGenHSync = 0x078;      // first sync pixel | first pixel after << 16
constexpr uint32_t kGenF0VBlankH = 0x07C;  // pixel where vertical blank starts | ends << 16
constexpr uint32_t kGenF0VSyncV = 0x080;   // first sync line | first line after << 16
constexpr uint32_t kGenF0VSyncH = 0x084;   // pixel where vertical sync starts | ends << 16
constexpr uint32_t kGenF1VBlankH = 0x088;
constexpr uint32_t kGenF1VSyncV = 0x08C;
constexpr uint32_t kGenF1VSyncH = 0x090;
constexpr uint32_t kGenFirst = kGenActiveSize;
constexpr uint32_t kGenLast = kGenF1VSyncH;

constexpr uint32_t kLowMask = 0x1FFF;
constexpr uint32_t kHighShift = 16;
constexpr uint32_t kHighMask = 0x1FFFu << kHighShift;

// Control register.
constexpr uint32_t kControlCoreEnable = 1u << 0;
constexpr uint32_t kControlRegisterUpdate = 1u << 1;
constexpr uint32_t kControlGeneratorEnable = 1u << 2;
constexpr uint32_t kControlDetectorEnable = 1u << 3;
constexpr uint32_t kControlReset = 1u << 31;  // self-clearing

// Source selection: a set bit makes the generator take that value from its own
// registers instead of the detector.
constexpr uint32_t kSrcHTotal = 1u << 8;
constexpr uint32_t kSrcHFrontPorch = 1u << 9;
constexpr uint32_t kSrcHSync = 1u << 10;
constexpr uint32_t kSrcHBackPorch = 1u << 11;
constexpr uint32_t kSrcInterlaced = 1u << 12;
constexpr uint32_t kSrcActiveSize = 1u << 13;  // horizontal and vertical active size
constexpr uint32_t kSrcVTotal = 1u << 14;
constexpr uint32_t kSrcVFrontPorch = 1u << 15;
constexpr uint32_t kSrcVSync = 1u << 16;
constexpr uint32_t kSrcVBackPorch = 1u << 17;
constexpr uint32_t kSrcVChroma = 1u << 18;
constexpr uint32_t kSrcFieldIdPolarity = 1u << 19;
constexpr uint32_t kSrcActiveChromaPolarity = 1u << 20;
constexpr uint32_t kSrcActiveVideoPolarity = 1u << 21;
constexpr uint32_t kSrcHSyncPolarity = 1u << 22;
constexpr uint32_t kSrcVSyncPolarity = 1u << 23;
constexpr uint32_t kSrcHBlankPolarity = 1u << 24;
constexpr uint32_t kSrcVBlankPolarity = 1u << 25;
constexpr uint32_t kSrcMask = 0x03FFFF00;

constexpr uint32_t kControlWritable = kControlCoreEnable | kControlRegisterUpdate |
                                      kControlGeneratorEnable | kControlDetectorEnable | kSrcMask;

// Generator polarity register: a set bit makes that signal active-high.
constexpr uint32_t kPolVBlank = 1u << 0;
constexpr uint32_t kPolHBlank = 1u << 1;
constexpr uint32_t kPolVSync = 1u << 2;
constexpr uint32_t kPolHSync = 1u << 3;
constexpr uint32_t kPolActiveVideo = 1u << 4;
constexpr uint32_t kPolActiveChroma = 1u << 5;
constexpr uint32_t kPolFieldId = 1u << 6;
constexpr uint32_t kPolMask = 0x7F;

// Generator encoding register.
constexpr uint32_t kEncodingInterlaced = 1u << 6;

constexpr uint32_t kVersionValue = 0x06000000;

}  // namespace regmap::vtc
