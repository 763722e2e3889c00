// FAST corner detection on a streamed luma plane: the segment test on a circle of 16
// points, the corner score and strict 3 x 3 non-maximum suppression, computed in one
// pass with line buffers, as in the fabric.
#pragma once

#include <cstdint>

#include "hls/mat.h"
#include "hls/window.h"

namespace hls {

constexpr int kFastPoints = 16;  // points on the circle of radius 3
constexpr int kFastArc = 9;      // contiguous points needed for a corner
constexpr int kFastWindow = 7;   // the circle's window, centre (3, 3)
constexpr int kFastCentre = 3;
constexpr unsigned char kMaskOn = 255;

// d[k] is the centre's luma minus the luma of circle point k.
//
// Whether 9 circularly contiguous points are all more than `threshold` darker, or
// all more than `threshold` brighter, than the centre.
bool fastSegmentTest(const int (&d)[kFastPoints], int threshold);
// The score of a corner: max(threshold, A, B) - 1, where A is the largest over the
// 16 arcs of 9 points of the smallest d on the arc, B the same for -d.
int coreScore(const int (&d)[kFastPoints], int threshold);
// The score of the centre of a 7 x 7 window (x, y of the circle index its columns
// and rows), or 0 when the centre is not a corner.
int16_t fastScore(const Window<kFastWindow, kFastWindow, unsigned char>& window,
                  const int (&circle)[kFastPoints][2], int threshold);
// Whether the centre of 3 x 3 scores is strictly greater than its 8 neighbours.
bool fast_nonmax(const Window<3, 3, int16_t>& scores);

// Writes 255 for each pixel of `src` that is a corner (and, with `nonmax`, survives
// suppression), 0 elsewhere; the mask is aligned with the picture. Walks
// (rows + 4) x (cols + 4) positions: the mask lags the input by 4 lines and 4 pixels.
template <int ROWS, int COLS, int SRC_T, int DST_T>
void FAST_t_opr(Mat<ROWS, COLS, SRC_T>& src, Mat<ROWS, COLS, DST_T>& mask,
                const int (&circle)[kFastPoints][2], int threshold, bool nonmax) {
  static_assert(Mat<ROWS, COLS, SRC_T>::kChannels == 1 && Mat<ROWS, COLS, DST_T>::kChannels == 1);
  assert(src.rows == mask.rows && src.cols == mask.cols);
  constexpr int kLag = 4;
  const int rows = src.rows, cols = src.cols;
  LineBuffer<kFastWindow - 1, COLS, unsigned char> lumaLines;  // the last 6 lines
  Window<kFastWindow, kFastWindow, unsigned char> window;
  LineBuffer<2, COLS + kLag, int16_t> scoreLines;  // the last 2 lines of scores
  Window<3, 3, int16_t> scoreWindow;

  for (int i = 0; i < rows + kLag; ++i) {
    for (int j = 0; j < cols + kLag; ++j) {
      unsigned char column[kFastWindow] = {};
      if (j < cols) {
        for (int r = 0; r < kFastWindow - 1; ++r) column[r] = lumaLines.getval(r, j);
        if (i < rows) {
          column[kFastWindow - 1] = src.read().val[0];
          lumaLines.shift_up_insert(j, column[kFastWindow - 1]);
        }
      }
      window.shift_left_insert(column);

      // Score of pixel (i - 3, j - 3).
      int16_t score = 0;
      if (i >= kFastWindow - 1 && i < rows && j >= kFastWindow - 1 && j < cols)
        score = fastScore(window, circle, threshold);
      const int16_t scoreColumn[3] = {scoreLines.getval(0, j), scoreLines.getval(1, j), score};
      scoreLines.shift_up_insert(j, score);
      scoreWindow.shift_left_insert(scoreColumn);

      // Mask of pixel (i - 4, j - 4), the centre of the score window.
      if (i >= kLag && j >= kLag) {
        Scalar<1, unsigned char> out;
        if (i >= kLag + 3 && j >= kLag + 3 && scoreWindow.getval(1, 1) != 0 &&
            (!nonmax || fast_nonmax(scoreWindow)))
          out.val[0] = kMaskOn;
        mask.write(out);
      }
    }
  }
}

}  // namespace hls
