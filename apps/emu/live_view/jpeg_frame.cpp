#include "jpeg_frame.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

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

void prepare_encoders() {
  const cv::Mat frame(720, 1280, CV_8UC3, cv::Scalar(0, 0, 0));
  cv::Mat scaled;
  cv::resize(frame, scaled, cv::Size(640, 360), 0, 0, cv::INTER_AREA);
  encode_jpeg(scaled);
  encode_png(scaled);
}

}  // namespace live_view
