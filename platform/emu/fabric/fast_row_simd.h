// FAST over blocks of centres with a SIMD instruction set described by V (see
// fast_row_sse2.cpp for what V provides). Only the kernels' own files include this,
// each with the instruction set it is compiled for, so everything here is a template
// of V (no function of another instruction set can be shared by mistake). A run
// shorter than one block goes to the scalar reference.
#pragma once

#include <cstdint>

#include "circle.h"
#include "fast_row.h"

namespace fabric::simd {

template <class V>
struct FastBlock {
  using R = typename V::Reg;
  const uint8_t* const* points;  // circle point k of centre column 0
  int c;                         // the block's first centre column
  R v;                           // the centres
  R above;                       // centre + threshold, saturated, sign-flipped
  R below;                       // centre - threshold, saturated, sign-flipped

  R point(int k) const { return V::load(points[k] + c); }
  // Bytes compare as signed after flipping the top bit. The saturated bounds are
  // exact: no point is above 255 or below 0.
  R flipped(int k) const { return V::bxor(point(k), V::set1(-128)); }
  R brighter(R x) const { return V::cmpgt(x, above); }
  R darker(R x) const { return V::cmpgt(below, x); }

  // The class masks of every circle point, kept for the full test.
  R dark[kCirclePoints], bright[kCirclePoints];

  void classify(int k) {
    const R x = flipped(k);
    dark[k] = darker(x);
    bright[k] = brighter(x);
  }

  // Classifies the opposite pairs K, K + 8 and narrows `anyDark` and `anyBright` to
  // the lanes where each pair holds a point of that class: an arc of 9 holds a point
  // of every opposite pair.
  template <int... K>
  void pairs(R& anyDark, R& anyBright) {
    (
        [&] {
          classify(K);
          classify(K + 8);
          anyDark = V::band(anyDark, V::bor(dark[K], dark[K + 8]));
          anyBright = V::band(anyBright, V::bor(bright[K], bright[K + 8]));
        }(),
        ...);
  }

  // Lanes where 9 contiguous circle points are all set in m: ANDs over runs of 2, 4
  // and 8 points, then 9, a fixed network.
  static R arc_of_9(const R (&m)[kCirclePoints]) {
    constexpr int n = kCirclePoints;
    R a2[n], a4[n];
#pragma GCC unroll 16
    for (int k = 0; k < n; ++k) a2[k] = V::band(m[k], m[(k + 1) % n]);
#pragma GCC unroll 16
    for (int k = 0; k < n; ++k) a4[k] = V::band(a2[k], a2[(k + 2) % n]);
    R any = V::zero();
#pragma GCC unroll 16
    for (int k = 0; k < n; ++k)
      any = V::bor(any, V::band(V::band(a4[k], a4[(k + 4) % n]), m[(k + 8) % n]));
    return any;
  }

  // Largest over the 16 arcs of 9 points of the smallest u on the arc, per lane.
  static R best_arc_minimum(const R (&u)[kCirclePoints]) {
    constexpr int kM2 = kCirclePoints + 6, kM4 = kCirclePoints + 4;
    R m2[kM2], m4[kM4];
#pragma GCC unroll 24
    for (int k = 0; k < kM2; ++k) m2[k] = V::minu(u[k % 16], u[(k + 1) % 16]);
#pragma GCC unroll 24
    for (int k = 0; k < kM4; ++k) m4[k] = V::minu(m2[k], m2[k + 2]);
    R best = V::zero();
#pragma GCC unroll 16
    for (int k = 0; k < kCirclePoints; ++k)
      best = V::maxu(best, V::minu(V::minu(m4[k], m4[k + 4]), u[(k + 8) % 16]));
    return best;
  }

  // Scores from saturated differences: on a corner's arc every difference is above
  // the threshold and exact, and an arc that meets a clipped 0 never wins. The other
  // side's best is at most the threshold, so the side of the corner gives the score;
  // a side with no corner in the block is skipped.
  R scores(bool anyDark, bool anyBright) const {
    R u[kCirclePoints];
    R best = V::zero();
    if (anyDark) {
#pragma GCC unroll 16
      for (int k = 0; k < kCirclePoints; ++k) u[k] = V::subsu(v, point(k));
      best = best_arc_minimum(u);
    }
    if (anyBright) {
#pragma GCC unroll 16
      for (int k = 0; k < kCirclePoints; ++k) u[k] = V::subsu(point(k), v);
      best = V::maxu(best, best_arc_minimum(u));
    }
    return V::subsu(best, V::set1(1));
  }
};

template <class V>
int fast_row(Lines lines, int c0, int c1, int threshold, uint8_t* scoreRow, uint16_t* columns) {
  using R = typename V::Reg;
  const uint8_t* points[kCirclePoints];
  for (int k = 0; k < kCirclePoints; ++k)
    points[k] = lines[kRadius + kCircle[k].dy] + kCircle[k].dx;
  const R sign = V::set1(-128);
  const R t = V::set1(static_cast<char>(threshold));
  int found = 0;
  // Whole blocks; the last one may overlap the one before it, whose lanes it skips.
  if (c1 - c0 < V::kWidth) return fast_row_scalar(lines, c0, c1, threshold, scoreRow, columns);
  const int lastBlock = c1 - V::kWidth;
  for (int c = c0, done = c0; done < c1;
       done = c + V::kWidth, c = done < lastBlock ? done : lastBlock) {
    FastBlock<V> b;
    b.points = points;
    b.c = c;
    b.v = V::load(lines[kRadius] + c);
    b.above = V::bxor(V::addsu(b.v, t), sign);
    b.below = V::bxor(V::subsu(b.v, t), sign);

    // Cheap rejection first: the compass points, then the other opposite pairs.
    R dark = V::set1(-1), bright = dark;
    b.template pairs<0, 4>(dark, bright);
    if (V::mask(V::bor(dark, bright)) == 0) continue;
    b.template pairs<2, 6, 1, 3, 5, 7>(dark, bright);
    if (V::mask(V::bor(dark, bright)) == 0) continue;

    // The full test, for each class that some lane may still have.
    const R darkCorner = V::mask(dark) != 0 ? V::band(dark, b.arc_of_9(b.dark)) : V::zero();
    const R brightCorner = V::mask(bright) != 0 ? V::band(bright, b.arc_of_9(b.bright)) : V::zero();
    const uint32_t darkBits = V::mask(darkCorner), brightBits = V::mask(brightCorner);
    if ((darkBits | brightBits) == 0) continue;
    // Lanes of an overlapping block that were done already get the same scores again.
    V::store(scoreRow + c,
             V::band(b.scores(darkBits != 0, brightBits != 0), V::bor(darkCorner, brightCorner)));
    const uint32_t fresh = ~uint32_t{0} << (done - c);
    for (uint32_t rest = (darkBits | brightBits) & fresh; rest != 0; rest &= rest - 1)
      columns[found++] = static_cast<uint16_t>(c + __builtin_ctz(rest));
  }
  return found;
}

}  // namespace fabric::simd
