// Neighbourhood filters of streamed images with a 3 x 3 structuring element; the
// dilation takes the largest value under the element, with the border replicated.
#pragma once

#include <algorithm>

#include "hls/mat.h"
#include "hls/window.h"

namespace hls {

constexpr int MORPH_RECT = 0;  // the only structuring-element shape used
enum BorderType { BORDER_REPLICATE };

using StructuringElement = Window<3, 3, unsigned char>;

// A 3 x 3 element of the given shape: the rectangle has all nine elements 1.
inline StructuringElement getStructuringElement(int shape, Point anchor) {
  assert(shape == MORPH_RECT);
  assert(anchor.x >= 0 && anchor.x < 3 && anchor.y >= 0 && anchor.y < 3);
  (void)shape;
  (void)anchor;
  StructuringElement element;
  for (auto& row : element.val)
    for (auto& v : row) v = 1;
  return element;
}

// The largest value of the window where the element is not 0.
struct dilate_kernel {
  static unsigned char apply(const Window<3, 3, unsigned char>& window,
                             const StructuringElement& element) {
    unsigned char out = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (element.getval(r, c) != 0) out = std::max(out, window.getval(r, c));
    return out;
  }
};

// dst(r, c) = KERNEL over the window of src rows r - anchor.y .. r - anchor.y + 2 and
// columns c - anchor.x .. c - anchor.x + 2, coordinates outside the image clamped to
// the nearest row or column. Keeps the last 3 lines of src; each output row is
// written as soon as the lines it needs have been read.
template <typename KERNEL, int BORDER, int ROWS, int COLS, int T>
void filter_opr(Mat<ROWS, COLS, T>& src, Mat<ROWS, COLS, T>& dst, const StructuringElement& element,
                Point anchor, int rows, int cols) {
  static_assert(BORDER == BORDER_REPLICATE, "only the replicated border is built");
  static_assert(Mat<ROWS, COLS, T>::kChannels == 1);
  assert(rows >= 8 && cols >= 8 && rows <= ROWS && cols <= COLS);
  assert(anchor.x >= 0 && anchor.x < 3 && anchor.y >= 0 && anchor.y < 3);
  assert(src.rows == rows && src.cols == cols && dst.rows == rows && dst.cols == cols);

  LineBuffer<3, COLS, unsigned char> lines;  // image row q in line q % 3
  auto clampRow = [rows](int q) { return std::clamp(q, 0, rows - 1); };
  auto clampCol = [cols](int q) { return std::clamp(q, 0, cols - 1); };
  auto emitRow = [&](int r) {
    for (int c = 0; c < cols; ++c) {
      Window<3, 3, unsigned char> window;
      for (int wr = 0; wr < 3; ++wr)
        for (int wc = 0; wc < 3; ++wc)
          window.insert(lines.getval(clampRow(r + wr - anchor.y) % 3, clampCol(c + wc - anchor.x)),
                        wr, wc);
      Scalar<1, unsigned char> out;
      out.val[0] = KERNEL::apply(window, element);
      dst.write(out);
    }
  };

  int next = 0;  // next output row
  for (int i = 0; i < rows; ++i) {
    for (int c = 0; c < cols; ++c) lines.val[i % 3][c] = src.read().val[0];
    // Row r needs src rows up to r - anchor.y + 2.
    for (; next <= i + anchor.y - 2; ++next) emitRow(next);
  }
  for (; next < rows; ++next) emitRow(next);
}

}  // namespace hls
