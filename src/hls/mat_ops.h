// Pixel-by-pixel plumbing stages of streamed images: duplicate, split, drain, paint.
#pragma once

#include "hls/mat.h"

namespace hls {

// Each pixel of src to dst1, then to dst2.
template <int ROWS, int COLS, int T>
void Duplicate(Mat<ROWS, COLS, T>& src, Mat<ROWS, COLS, T>& dst1, Mat<ROWS, COLS, T>& dst2) {
  assert(src.rows == dst1.rows && src.cols == dst1.cols);
  assert(src.rows == dst2.rows && src.cols == dst2.cols);
  const int pixels = src.rows * src.cols;
  for (int i = 0; i < pixels; ++i) {
    const auto pixel = src.read();
    dst1.write(pixel);
    dst2.write(pixel);
  }
}

// Channels 0, 1 and 2 of each pixel to the first, second and third plane.
template <int ROWS, int COLS, int SRC_T, int DST_T>
void Split(Mat<ROWS, COLS, SRC_T>& src, Mat<ROWS, COLS, DST_T>& dst0, Mat<ROWS, COLS, DST_T>& dst1,
           Mat<ROWS, COLS, DST_T>& dst2) {
  static_assert(Mat<ROWS, COLS, SRC_T>::kChannels == 3 && Mat<ROWS, COLS, DST_T>::kChannels == 1);
  Mat<ROWS, COLS, DST_T>* planes[3] = {&dst0, &dst1, &dst2};
  for (auto* plane : planes) {
    assert(src.rows == plane->rows && src.cols == plane->cols);
    (void)plane;
  }
  const int pixels = src.rows * src.cols;
  for (int i = 0; i < pixels; ++i) {
    const auto pixel = src.read();
    for (int c = 0; c < 3; ++c) planes[c]->data_stream[0].write(pixel.val[c]);
  }
}

// Reads and discards every pixel.
template <int ROWS, int COLS, int T>
void Consume(Mat<ROWS, COLS, T>& src) {
  const int pixels = src.rows * src.cols;
  for (int i = 0; i < pixels; ++i) src.read();
}

// The pixel of src, or `colour` where the mask byte is not 0. For each pixel the
// image is read before the mask.
template <int ROWS, int COLS, int T, int MASK_T>
void PaintMask(Mat<ROWS, COLS, T>& src, Mat<ROWS, COLS, MASK_T>& mask, Mat<ROWS, COLS, T>& dst,
               const typename Mat<ROWS, COLS, T>::Pixel& colour) {
  assert(src.rows == mask.rows && src.cols == mask.cols);
  assert(src.rows == dst.rows && src.cols == dst.cols);
  const int pixels = src.rows * src.cols;
  for (int i = 0; i < pixels; ++i) {
    const auto pixel = src.read();
    const auto marked = mask.read();
    dst.write(marked.val[0] != 0 ? colour : pixel);
  }
}

}  // namespace hls
