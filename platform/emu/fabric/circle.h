// The FAST circle of the accelerator: 16 points at radius 3 around the centre,
// starting straight above it and going clockwise on the screen, as offsets.
#pragma once

#include <cstdint>

namespace fabric {

constexpr int kCirclePoints = 16;
constexpr int kArc = 9;     // contiguous points that make a corner
constexpr int kRadius = 3;  // no corner is closer than this to an edge
constexpr int kThreshold = 20;

struct CircleOffset {
  int dx;  // columns to the right
  int dy;  // rows down
};

constexpr CircleOffset kCircle[kCirclePoints] = {
    {0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},   {2, 2},   {1, 3},
    {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3},
};

// Which way the circle differs from the centre on a corner's arc.
enum CornerKind : uint8_t {
  kDarker = 1,    // the arc is more than the threshold darker than the centre
  kBrighter = 2,  // the arc is more than the threshold brighter
};

// Seven image rows around a centre row: lines[3 + dy] is row s + dy.
using Lines = const uint8_t* const (&)[2 * kRadius + 1];

}  // namespace fabric
