// Whole frames between 8-bit BGR pictures and the frame buffers' 16-bit pixels, and
// the input's fixed format.
#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace emu {

constexpr int kVideoWidth = 1280;
constexpr int kVideoHeight = 720;

// Packs a BGR picture of rows x cols into rows x cols pixels, row after row.
void pack_frame(const cv::Mat& bgr, uint16_t* pixels);
// Unpacks rows x cols pixels, stride_bytes apart, into a new BGR picture.
cv::Mat unpack_frame(const uint8_t* pixels, int rows, int cols, size_t stride_bytes);

// A picture as the input delivers it: 3 channels, kVideoWidth x kVideoHeight (other
// sizes are scaled).
cv::Mat to_input_format(const cv::Mat& picture);

}  // namespace emu
