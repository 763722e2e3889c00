// The FAST stage of the accelerator alone, on a luma plane: the segment test and
// score of every centre, then suppression, as the overlay computes them. It gives
// the corners themselves, so that it can be held against other detectors.
#pragma once

#include <cstdint>
#include <vector>

namespace fabric {

struct Corner {
  uint16_t row, col;
};

// The corners of `luma` (rows x cols bytes, no gap between rows) that survive
// suppression, in row-major order, into `corners` (cleared first). Returns how
// many; -1, with nothing found, for more than kMaxCols columns.
int fast_luma_corners(const uint8_t* luma, int rows, int cols, std::vector<Corner>& corners);

}  // namespace fabric
