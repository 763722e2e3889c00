// Streamed images: an image travels pixel by pixel in row-major order, one byte
// stream per channel. A stage that processes an image reads or writes exactly
// rows x cols pixels.
#pragma once

#include <cassert>
#include <cstdint>

#include "hls/stream.h"

namespace hls {

// Image types: 8-bit unsigned elements with one or three channels.
constexpr int HLS_8UC1 = 0;
constexpr int HLS_8UC3 = 32;

template <int T>
struct ImageType;
template <>
struct ImageType<HLS_8UC1> {
  static constexpr int kChannels = 1;
};
template <>
struct ImageType<HLS_8UC3> {
  static constexpr int kChannels = 3;
};

// One pixel of N channels.
template <int N, typename T>
struct Scalar {
  T val[N] = {};
};

template <int ROWS, int COLS, int T>
class Mat {
 public:
  static constexpr int kChannels = ImageType<T>::kChannels;
  using Pixel = Scalar<kChannels, unsigned char>;

  Mat() : Mat(ROWS, COLS) {}
  Mat(int rowCount, int colCount)
      : rows(static_cast<uint16_t>(rowCount)), cols(static_cast<uint16_t>(colCount)) {
    assert(rowCount >= 0 && rowCount <= ROWS && colCount >= 0 && colCount <= COLS);
    for (auto& s : data_stream) s.reserve(static_cast<size_t>(rows) * cols);
  }
  Mat(const Mat&) = delete;
  Mat& operator=(const Mat&) = delete;

  // Channel 0 to stream 0, then channel 1 to stream 1, and so on.
  void write(const Pixel& pixel) {
    for (int c = 0; c < kChannels; ++c) data_stream[c].write(pixel.val[c]);
  }
  Pixel read() {
    Pixel pixel;
    for (int c = 0; c < kChannels; ++c) pixel.val[c] = data_stream[c].read();
    return pixel;
  }
  Mat& operator<<(const Pixel& pixel) {
    write(pixel);
    return *this;
  }
  Mat& operator>>(Pixel& pixel) {
    pixel = read();
    return *this;
  }

  uint16_t rows;  // at most ROWS (12 bits in the fabric)
  uint16_t cols;  // at most COLS
  stream<unsigned char> data_stream[kChannels];
};

}  // namespace hls
