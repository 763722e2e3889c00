/*
 * Converts between picture files or images and 1280 x 720 frames of Pixel16 words, scaling first
 * when needed and packing or unpacking row by row through the row kernels.
 */
#include "pixel/frame_picture.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pixel/pixel16_rows.h"

namespace pixel {

cv::Mat scaleToFrame(const cv::Mat& picture) {
  // A picture that is already frame-sized is returned as it is; the returned Mat shares its pixels
  // with the input.
  if (picture.rows == kFrameRows && picture.cols == kFrameCols) return picture;
  // The choice is made on pixel count: 1920 x 1080 is 2073600 pixels, more than 921600, so it
  // shrinks with INTER_AREA, while 640 x 480 enlarges with INTER_LINEAR.
  const bool shrinking =
      static_cast<double>(picture.rows) * picture.cols > static_cast<double>(kFramePixels);
  cv::Mat scaled;
  cv::resize(picture, scaled, cv::Size(kFrameCols, kFrameRows), 0, 0,
             shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
  return scaled;
}

bool loadFrame(const std::string& path, std::vector<uint16_t>& frame) {
  const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
  if (picture.empty()) return false;
  frame.resize(kFramePixels);
  pictureToFrame(scaleToFrame(picture), frame.data());
  return true;
}

void pictureToFrame(const cv::Mat& picture, uint16_t* frame) {
  // A cv::Exception is thrown on a wrong type or size.
  CV_Assert(picture.type() == CV_8UC3 && picture.rows == kFrameRows && picture.cols == kFrameCols);
  // Row pointers are used, so a picture that is not continuous, such as a region of a larger
  // image, still packs correctly.
  for (int r = 0; r < kFrameRows; ++r)
    pixel16Pack(picture.ptr<uint8_t>(r), frame + static_cast<size_t>(r) * kFrameCols, kFrameCols);
}

cv::Mat frameToPicture(const uint16_t* frame) {
  cv::Mat picture(kFrameRows, kFrameCols, CV_8UC3);
  for (int r = 0; r < kFrameRows; ++r)
    pixel16Unpack(frame + static_cast<size_t>(r) * kFrameCols, picture.ptr<uint8_t>(r), kFrameCols);
  return picture;
}

}  // namespace pixel
