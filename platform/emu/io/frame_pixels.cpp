/*
 * Converts whole frames between OpenCV's 8-bit BGR pictures and the frame buffers' 16-bit pixels
 * through pixel16's pack and unpack, and brings any picture to the input's three-channel 1280 x
 * 720 format.
 */
#include "frame_pixels.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

#include "regmap/pixel16.h"

namespace emu {

namespace px = regmap::pixel16;

void pack_frame(const cv::Mat& bgr, uint16_t* pixels) {
  CV_Assert(bgr.type() == CV_8UC3);
  for (int r = 0; r < bgr.rows; ++r) {
    const uint8_t* in = bgr.ptr<uint8_t>(r);
    // The packed output has no padding: row r starts r * cols pixels in.
    uint16_t* out = pixels + static_cast<size_t>(r) * bgr.cols;
    for (int c = 0; c < bgr.cols; ++c, in += 3) out[c] = px::pack(in);
  }
}

cv::Mat unpack_frame(const uint8_t* pixels, int rows, int cols, size_t stride_bytes) {
  cv::Mat bgr(rows, cols, CV_8UC3);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* line = pixels + static_cast<size_t>(r) * stride_bytes;
    uint8_t* out = bgr.ptr<uint8_t>(r);
    for (int c = 0; c < cols; ++c, out += 3) {
      uint16_t pixel;
      // Copied byte by byte because a line at an arbitrary stride need not be 2-byte aligned.
      std::memcpy(&pixel, line + 2 * static_cast<size_t>(c), sizeof pixel);
      px::unpack(pixel, out);
    }
  }
  return bgr;
}

cv::Mat to_input_format(const cv::Mat& picture) {
  cv::Mat bgr;
  if (picture.channels() == 1)
    cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
  else if (picture.channels() == 4)
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
  else
    bgr = picture;
  if (bgr.cols == kVideoWidth && bgr.rows == kVideoHeight) return bgr;
  cv::Mat scaled;
  // Area averaging when either side is too large (1920 x 1080), bilinear otherwise (640 x 480).
  const bool shrink = bgr.cols > kVideoWidth || bgr.rows > kVideoHeight;
  cv::resize(bgr, scaled, cv::Size(kVideoWidth, kVideoHeight), 0, 0,
             shrink ? cv::INTER_AREA : cv::INTER_LINEAR);
  return scaled;
}

}  // namespace emu
