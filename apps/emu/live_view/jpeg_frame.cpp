/*
 * Encodes BGR pictures to JPEG or PNG bytes with OpenCV; a refused encoding and an OpenCV
 * exception both give an empty result, so callers test only for emptiness.
 */
#include "jpeg_frame.h"

#include <opencv2/imgcodecs.hpp>

namespace live_view {

std::vector<uint8_t> encode_jpeg(const cv::Mat& bgr, int quality) {
  std::vector<uint8_t> bytes;
  if (bgr.empty()) return bytes;
  const std::vector<int> options = {cv::IMWRITE_JPEG_QUALITY, quality};
  try {
    if (!cv::imencode(".jpg", bgr, bytes, options)) bytes.clear();
  } catch (const cv::Exception&) {
    bytes.clear();
  }
  return bytes;
}

std::vector<uint8_t> encode_png(const cv::Mat& bgr) {
  std::vector<uint8_t> bytes;
  if (bgr.empty()) return bytes;
  try {
    if (!cv::imencode(".png", bgr, bytes)) bytes.clear();
  } catch (const cv::Exception&) {
    bytes.clear();
  }
  return bytes;
}

}  // namespace live_view
