/*
 * The FAST tests for one pixel. fastScore forms the centre-minus-circle differences from a 7 x 7
 * window, fastSegmentTest looks for 9 contiguous points of one class, coreScore ranks a corner,
 * and fast_nonmax compares a 3 x 3 window of scores.
 */
#include "hls/fast.h"

#include <algorithm>

namespace hls {

namespace {

enum PointClass { kSimilar = 0, kDarker = 1, kBrighter = 2 };

// The smallest of the 9 values of each arc, largest over the 16 arcs.
int bestArcMinimum(const int (&v)[kFastPoints]) {
  int best = v[0];
  for (int start = 0; start < kFastPoints; ++start) {
    int smallest = v[start];
    for (int j = 1; j < kFastArc; ++j) smallest = std::min(smallest, v[(start + j) % kFastPoints]);
    // The first arc's minimum replaces the v[0] seed, and later arcs can only raise it.
    best = start == 0 ? smallest : std::max(best, smallest);
  }
  return best;
}

}  // namespace

bool fastSegmentTest(const int (&d)[kFastPoints], int threshold) {
  // Classes of the circle, extended by its first 9 so that no run needs a modulo.
  int f[kFastPoints + kFastArc];
  for (int k = 0; k < kFastPoints; ++k)
    f[k] = d[k] > threshold ? kDarker : d[k] < -threshold ? kBrighter : kSimilar;
  // Copies f[0..8] to f[16..24], so arcs that wrap past point 15 become plain runs.
  for (int k = kFastPoints; k < kFastPoints + kFastArc; ++k) f[k] = f[k - kFastPoints];

  int run = 1;
  for (int i = 1; i < kFastPoints + kFastArc; ++i) {
    // A run grows only between equal classes that are not similar. For example, points 14, 15 and
    // 0..6 darker occupy f[14..22] and reach 9.
    if (f[i] == f[i - 1] && f[i - 1] != kSimilar) {
      if (++run == kFastArc) return true;
    } else {
      run = 1;
    }
  }
  return false;
}

int coreScore(const int (&d)[kFastPoints], int threshold) {
  int negated[kFastPoints];
  for (int k = 0; k < kFastPoints; ++k) negated[k] = -d[k];
  // The score is never below threshold - 1.
  return std::max({threshold, bestArcMinimum(d), bestArcMinimum(negated)}) - 1;
}

int16_t fastScore(const Window<kFastWindow, kFastWindow, unsigned char>& window,
                  const int (&circle)[kFastPoints][2], int threshold) {
  const int centre = window.getval(kFastCentre, kFastCentre);
  int d[kFastPoints];
  // circle[k][0] is the column and circle[k][1] the row.
  for (int k = 0; k < kFastPoints; ++k) d[k] = centre - window.getval(circle[k][1], circle[k][0]);
  if (!fastSegmentTest(d, threshold)) return 0;
  return static_cast<int16_t>(coreScore(d, threshold));
}

bool fast_nonmax(const Window<3, 3, int16_t>& scores) {
  const int16_t centre = scores.getval(1, 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if ((r != 1 || c != 1) && centre <= scores.getval(r, c)) return false;
  return true;
}

}  // namespace hls
