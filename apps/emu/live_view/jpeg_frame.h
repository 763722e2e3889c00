// Pictures as the live view sends them: JPEG for the streams, PNG for a lossless save.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace live_view {

// The quality of the streamed pictures: the corner marks (single pixels of a pure
// colour) stay clearly visible at it.
constexpr int kJpegQuality = 85;

// A BGR picture as JPEG; empty when it cannot be encoded.
std::vector<uint8_t> encode_jpeg(const cv::Mat& bgr, int quality = kJpegQuality);
// A BGR picture as PNG, losslessly; empty when it cannot be encoded.
std::vector<uint8_t> encode_png(const cv::Mat& bgr);

}  // namespace live_view
