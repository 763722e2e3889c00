#include "corner_score.h"

#include <algorithm>

namespace fabric {

// On a corner one side decides: an arc of 9 darker points leaves no arc whose
// points are all more than the threshold brighter (that would take 18 points), so
// the other side's best arc minimum is at most the threshold, below this side's.
uint8_t corner_score(Lines lines, int c, uint8_t kind) {
  const int centre = lines[kRadius][c];
  const int sign = kind == kDarker ? 1 : -1;
  // Differences on the circle extended by its first 8 points: an arc starting at
  // any point is a plain run.
  int v[kCirclePoints + kArc - 1];
  for (int k = 0; k < kCirclePoints; ++k)
    v[k] = sign * (centre - lines[kRadius + kCircle[k].dy][c + kCircle[k].dx]);
  for (int k = kCirclePoints; k < kCirclePoints + kArc - 1; ++k) v[k] = v[k - kCirclePoints];

  // Minima of runs of 2, 4 and 8, then of 9: a fixed network, no search.
  int m2[kCirclePoints + 6], m4[kCirclePoints + 4];
  for (int k = 0; k < kCirclePoints + 6; ++k) m2[k] = std::min(v[k], v[k + 1]);
  for (int k = 0; k < kCirclePoints + 4; ++k) m4[k] = std::min(m2[k], m2[k + 2]);
  int best = 0;
  for (int k = 0; k < kCirclePoints; ++k)
    best = std::max(best, std::min({m4[k], m4[k + 4], v[k + 8]}));
  return static_cast<uint8_t>(best - 1);
}

}  // namespace fabric
