// The frame packers of the hardware functions: a frame of Pixel16 words to a
// three-channel streamed image and back. The frame is walked as one continuous run of
// rows x cols words, each read or written once in ascending order.
#pragma once

#include "hls/mat.h"
#include "regmap/pixel16.h"

namespace myhls {

// FB_COLS, the frame's row length, equals the image's cols; it does not enter the
// computation.
template <int FB_COLS, typename FB_T, int ROWS, int COLS, int T>
void int16Array2MatBGR(FB_T* fb, hls::Mat<ROWS, COLS, T>& img) {
  static_assert(hls::Mat<ROWS, COLS, T>::kChannels == 3);
  const int pixels = img.rows * img.cols;
  for (int i = 0; i < pixels; ++i) {
    typename hls::Mat<ROWS, COLS, T>::Pixel pixel;
    regmap::pixel16::unpack(static_cast<uint16_t>(fb[i]), pixel.val[0], pixel.val[1], pixel.val[2]);
    img.write(pixel);
  }
}

template <int FB_COLS, typename FB_T, int ROWS, int COLS, int T>
void matBGR2Int16Array(hls::Mat<ROWS, COLS, T>& img, FB_T* fb) {
  static_assert(hls::Mat<ROWS, COLS, T>::kChannels == 3);
  const int pixels = img.rows * img.cols;
  for (int i = 0; i < pixels; ++i) {
    const auto pixel = img.read();
    fb[i] = static_cast<FB_T>(regmap::pixel16::pack(pixel.val[0], pixel.val[1], pixel.val[2]));
  }
}

}  // namespace myhls
