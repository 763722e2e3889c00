// Video modes of the display: active size, sync positions and polarities, and pixel
// frequency.
#pragma once

#include <cstdint>

struct VideoMode {
  char label[64];
  uint32_t width;       // active pixels per line
  uint32_t height;      // active lines per frame
  uint32_t hSyncStart;  // pixel index where the horizontal sync starts
  uint32_t hSyncEnd;
  uint32_t hLast;          // index of the last pixel of a line
  uint32_t hSyncPolarity;  // 1: active-high sync and blank
  uint32_t vSyncStart;
  uint32_t vSyncEnd;
  uint32_t vLast;
  uint32_t vSyncPolarity;
  double freqMHz;  // pixel frequency
};

// 1280 x 720 at 60 Hz: 1650 pixel clocks per line, 750 lines per frame.
inline constexpr VideoMode VMODE_1280x720 = {
    "1280x720@60Hz", 1280, 720, 1390, 1430, 1649, 1, 725, 730, 749, 1, 74.25,
};
