// FAST over blocks of centres with a SIMD instruction set described by V (see
// fast_row_sse2.cpp for what V provides). Only the kernels' own files include this,
// each with the instruction set it is compiled for, so everything here is a template
// of V (no function of another instruction set can be shared by mistake). A run
// shorter than one block goes to the scalar reference.
//
// Everything is unsigned saturated byte arithmetic on the excess of each circle
// point beyond the threshold: dark[k] = (centre - threshold) - point k and
// bright[k] = point k - (centre + threshold), both saturated at 0, so that point k
// is darker (brighter) than the threshold allows exactly when its excess is not 0.
// The smallest excess on an arc of 9 is then not 0 exactly on a corner of that
// class, and the best arc's smallest excess plus the threshold is the corner's
// difference that the score takes: on a corner's arc every difference is above the
// threshold and exact, and the other class has no arc above it.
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
  R below;                       // centre - threshold, saturated
  R above;                       // centre + threshold, saturated
  R dark[kCirclePoints], bright[kCirclePoints];

  void excess(int k) {
    const R p = V::load(points[k] + c);
    dark[k] = V::subsu(below, p);
    bright[k] = V::subsu(p, above);
  }

  // Narrows `anyDark` and `anyBright` to the smallest excess over the opposite pairs
  // K, K + 8 of the larger excess of the pair: an arc of 9 holds a point of every
  // opposite pair, so a lane where it is 0 has no corner of that class.
  template <int... K>
  void pairs(R& anyDark, R& anyBright) {
    (
        [&] {
          excess(K);
          excess(K + 8);
          anyDark = V::minu(anyDark, V::maxu(dark[K], dark[K + 8]));
          anyBright = V::minu(anyBright, V::maxu(bright[K], bright[K + 8]));
        }(),
        ...);
  }

  // The largest over the 16 arcs of 9 points of the smallest u on the arc, per lane.
  // Arcs k and k + 1 (k even) share the 8 points k + 1 .. k + 8, so the better of the
  // two is min(run of those 8, max(u[k], u[k + 9])): minima of runs of 2, 4 and 8
  // starting at odd points, then 8 pairs of arcs, a fixed network.
  static R best_arc_minimum(const R (&u)[kCirclePoints]) {
    constexpr int n = kCirclePoints;
    R m2[n / 2], m4[n / 2], m8[n / 2];  // runs starting at point 2i + 1
#pragma GCC unroll 8
    for (int i = 0; i < n / 2; ++i) m2[i] = V::minu(u[2 * i + 1], u[(2 * i + 2) % n]);
#pragma GCC unroll 8
    for (int i = 0; i < n / 2; ++i) m4[i] = V::minu(m2[i], m2[(i + 1) % (n / 2)]);
#pragma GCC unroll 8
    for (int i = 0; i < n / 2; ++i) m8[i] = V::minu(m4[i], m4[(i + 2) % (n / 2)]);
    R best = V::zero();
#pragma GCC unroll 8
    for (int i = 0; i < n / 2; ++i)
      best = V::maxu(best, V::minu(m8[i], V::maxu(u[2 * i], u[(2 * i + 9) % n])));
    return best;
  }
};

template <class V>
int fast_row(Lines lines, int c0, int c1, int threshold, uint8_t* scoreRow, uint16_t* columns) {
  using R = typename V::Reg;
  using Bits = decltype(V::nonzero(V::zero()));  // one bit per lane
  const uint8_t* points[kCirclePoints];
  for (int k = 0; k < kCirclePoints; ++k)
    points[k] = lines[kRadius + kCircle[k].dy] + kCircle[k].dx;
  const R t = V::set1(static_cast<uint8_t>(threshold));
  const R one = V::set1(1);
  int found = 0;
  // Whole blocks; the last one may overlap the one before it, whose lanes it skips.
  if (c1 - c0 < V::kWidth) return fast_row_scalar(lines, c0, c1, threshold, scoreRow, columns);
  const int lastBlock = c1 - V::kWidth;
  for (int c = c0, done = c0; done < c1;
       done = c + V::kWidth, c = done < lastBlock ? done : lastBlock) {
    FastBlock<V> b;
    b.points = points;
    b.c = c;
    const R v = V::load(lines[kRadius] + c);
    b.below = V::subsu(v, t);
    b.above = V::addsu(v, t);

    // Cheap rejection first: the compass points, then the other opposite pairs.
    R dark = V::set1(0xFF), bright = dark;
    b.template pairs<0, 4>(dark, bright);
    if (V::nonzero(V::maxu(dark, bright)) == 0) continue;
    b.template pairs<2, 6, 1, 3, 5, 7>(dark, bright);
    const Bits darkLanes = V::nonzero(dark), brightLanes = V::nonzero(bright);
    if ((darkLanes | brightLanes) == 0) continue;

    // One network serves both classes: a lane left by both tests has a point of
    // each class in every opposite pair, so 8 of each, and no arc of 9 of either;
    // it takes the dark points and its best arc's minimum is 0.
    R excess;
    if (brightLanes == 0) {
      excess = FastBlock<V>::best_arc_minimum(b.dark);
    } else if (darkLanes == 0) {
      excess = FastBlock<V>::best_arc_minimum(b.bright);
    } else {
      const typename V::Mask notDark = V::zeroLanes(dark);
      R u[kCirclePoints];
      for (int k = 0; k < kCirclePoints; ++k) u[k] = V::select(notDark, b.dark[k], b.bright[k]);
      excess = FastBlock<V>::best_arc_minimum(u);
    }
    const Bits cornerBits = V::nonzero(excess);
    if (cornerBits == 0) continue;
    // The score is the arc's difference less 1. Lanes of an overlapping block that
    // were done already get the same scores again.
    V::store(scoreRow + c, V::keep(V::subsu(V::addsu(excess, t), one), excess));
    const Bits fresh = ~Bits{0} << (done - c);
    for (Bits rest = cornerBits & fresh; rest != 0; rest &= rest - 1)
      columns[found++] = static_cast<uint16_t>(c + __builtin_ctzll(rest));
  }
  return found;
}

}  // namespace fabric::simd
