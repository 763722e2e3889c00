// Colour conversion of streamed images, pixel by pixel, with fixed-point
// coefficients and rounding to the nearest integer.
#pragma once

#include <cstdint>

#include "hls/mat.h"

namespace hls {

enum ColorConversion {
  HLS_BGR2YCrCb,  // 3 channels B, G, R to 3 channels Y, Cr, Cb
  HLS_YCrCb2BGR,  // 3 channels Y, Cr, Cb to 3 channels B, G, R
  HLS_BGR2GRAY,   // 3 channels B, G, R to 1 channel of luma
  HLS_GRAY2BGR,   // 1 channel to 3 equal channels
};

// Luma of a blue-green-red pixel: round(0.299' R + 0.587' G + 0.114' B).
uint8_t lumaOf(uint8_t b, uint8_t g, uint8_t r);
Scalar<3, unsigned char> bgrToYCrCb(const Scalar<3, unsigned char>& bgr);
Scalar<3, unsigned char> yCrCbToBgr(const Scalar<3, unsigned char>& ycrcb);

template <int CODE, int ROWS, int COLS, int SRC_T, int DST_T>
void CvtColor(Mat<ROWS, COLS, SRC_T>& src, Mat<ROWS, COLS, DST_T>& dst) {
  assert(src.rows == dst.rows && src.cols == dst.cols);
  const int pixels = src.rows * src.cols;
  for (int i = 0; i < pixels; ++i) {
    const auto in = src.read();
    typename Mat<ROWS, COLS, DST_T>::Pixel out;
    if constexpr (CODE == HLS_BGR2YCrCb) {
      out = bgrToYCrCb(in);
    } else if constexpr (CODE == HLS_YCrCb2BGR) {
      out = yCrCbToBgr(in);
    } else if constexpr (CODE == HLS_BGR2GRAY) {
      out.val[0] = lumaOf(in.val[0], in.val[1], in.val[2]);
    } else {
      static_assert(CODE == HLS_GRAY2BGR, "unknown colour conversion");
      out.val[0] = out.val[1] = out.val[2] = in.val[0];
    }
    dst.write(out);
  }
}

}  // namespace hls
