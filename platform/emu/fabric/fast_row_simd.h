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

  // Narrows `anyDark` and `anyBright` to the lanes where each of the opposite pairs
  // K, K + 8 holds a point of that class: an arc of 9 holds a point of every pair.
  template <int... K>
  void pairs(R& anyDark, R& anyBright) const {
    (
        [&] {
          const R x = flipped(K), y = flipped(K + 8);
          anyDark = V::band(anyDark, V::bor(darker(x), darker(y)));
          anyBright = V::band(anyBright, V::bor(brighter(x), brighter(y)));
        }(),
        ...);
  }

  // The largest over the 16 arcs of 9 points of the smallest u on the arc, per lane,
  // where u[k] is the centre minus point k (Dark) or point k minus the centre,
  // saturated at 0. Arcs k and k + 1 (k even) share the 8 points k + 1 .. k + 8, so
  // the better of the two is min(run of those 8, max(u[k], u[k + 9])): minima of runs
  // of 2, 4 and 8 starting at odd points, then 8 pairs of arcs, a fixed network.
  template <bool Dark>
  R best_arc_minimum() const {
    constexpr int n = kCirclePoints;
    R u[n];
#pragma GCC unroll 16
    for (int k = 0; k < n; ++k) u[k] = Dark ? V::subsu(v, point(k)) : V::subsu(point(k), v);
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

    // A lane is a corner when the best arc minimum of its class is above the
    // threshold; the score is that minimum less 1. On a corner's arc every saturated
    // difference is exact, and the other class's best is at most the threshold.
    const uint32_t darkLanes = V::mask(dark), brightLanes = V::mask(bright);
    const R bestDark = darkLanes != 0 ? b.template best_arc_minimum<true>() : V::zero();
    const R bestBright = brightLanes != 0 ? b.template best_arc_minimum<false>() : V::zero();
    const R best = V::maxu(bestDark, bestBright);
    const R corner = V::bxor(V::cmpeq(V::minu(best, t), best), V::set1(-1));
    const uint32_t cornerBits = V::mask(corner);
    if (cornerBits == 0) continue;
    // Lanes of an overlapping block that were done already get the same scores again.
    V::store(scoreRow + c, V::band(V::subsu(best, V::set1(1)), corner));
    const uint32_t fresh = ~uint32_t{0} << (done - c);
    for (uint32_t rest = cornerBits & fresh; rest != 0; rest &= rest - 1)
      columns[found++] = static_cast<uint16_t>(c + __builtin_ctz(rest));
  }
  return found;
}

}  // namespace fabric::simd
