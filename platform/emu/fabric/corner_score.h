// The score of a corner: with d[k] the centre's luma minus circle point k, the
// largest over the 16 arcs of 9 points of the smallest d on the arc (a corner whose
// arc is darker) or of the smallest -d (brighter), minus 1. At least the threshold.
#pragma once

#include <cstdint>

#include "circle.h"

namespace fabric {

// The score of the corner at column c of the centre row lines[3], of the given kind.
uint8_t corner_score(Lines lines, int c, uint8_t kind);

}  // namespace fabric
