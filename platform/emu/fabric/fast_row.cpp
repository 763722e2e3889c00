/*
 * Runs the FAST segment test one centre at a time as the reference kernel, and chooses the kernel
 * behind fast_row when the program is built, by architecture, and on x86 also when it runs, by the
 * processor's features, widest first. Every kernel takes the same arguments and must give the same
 * scores and columns.
 */
#include "fast_row.h"

#include "corner_score.h"
#include "cpu_features.h"

namespace fabric {

namespace {

// The class of a circle point: kDarker, kBrighter, or 0 within the threshold.
uint8_t point_class(int centre, int point, int threshold) {
  // A positive difference means the point is darker than the centre; a difference exactly equal to
  // the threshold counts as neither class.
  const int d = centre - point;
  return d > threshold ? kDarker : d < -threshold ? kBrighter : 0;
}

}  // namespace

int fast_row_scalar(Lines lines, int c0, int c1, int threshold, uint8_t* scores,
                    uint16_t* columns) {
  int found = 0;
  for (int c = c0; c < c1; ++c) {
    const int centre = lines[kRadius][c];
    uint8_t f[kCirclePoints + kArc];
    for (int k = 0; k < kCirclePoints; ++k)
      f[k] = point_class(centre, lines[kRadius + kCircle[k].dy][c + kCircle[k].dx], threshold);

    // Any arc of 9 holds two neighbouring compass points (0, 4, 8, 12) of its class.
    int compass = 0;
    // A centre is rejected here unless some neighbouring pair of compass points shares a class
    // bit, before the full scan of runs.
    for (int k = 0; k < kCirclePoints; k += 4) compass |= f[k] & f[(k + 4) % kCirclePoints];
    if (compass == 0) continue;

    // Runs of one class over the circle extended by its first 9 points.
    for (int k = kCirclePoints; k < kCirclePoints + kArc; ++k) f[k] = f[k - kCirclePoints];
    // The extended array lets an arc that wraps be counted: the arc starting at point 12 covers
    // points 12..15 and 0..4, which are indices 12..20 here. A run restarts at 1 on any change of
    // class or on a point of class 0.
    int run = 1;
    for (int i = 1; i < kCirclePoints + kArc; ++i) {
      if (f[i] == f[i - 1] && f[i] != 0) {
        if (++run == kArc) {
          // The class of the run tells corner_score which side to score. The break then records
          // each centre only once, and columns stay ascending because c only grows.
          scores[c] = corner_score(lines, c, f[i]);
          columns[found++] = static_cast<uint16_t>(c);
          break;
        }
      } else {
        run = 1;
      }
    }
  }
  return found;
}

#ifdef FABRIC_HAVE_X86_KERNELS

int fast_row(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns) {
  // The widest instruction set the processor reports is tried first, and SSE2 is the fallback on
  // every x86.
  if (x86_has_avx512bw()) return fast_row_avx512(lines, c0, c1, threshold, scores, columns);
  if (x86_has_avx2()) return fast_row_avx2(lines, c0, c1, threshold, scores, columns);
  return fast_row_sse2(lines, c0, c1, threshold, scores, columns);
}

#elif defined(FABRIC_HAVE_NEON_KERNELS)

int fast_row(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns) {
  return fast_row_neon(lines, c0, c1, threshold, scores, columns);
}

#else

int fast_row(Lines lines, int c0, int c1, int threshold, uint8_t* scores, uint16_t* columns) {
  return fast_row_scalar(lines, c0, c1, threshold, scores, columns);
}

#endif

}  // namespace fabric
