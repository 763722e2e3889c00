// Pictures as frames: a picture of any size is scaled to 1280 x 720 and packed as
// Pixel16 words, and a frame is unpacked back into a blue-green-red picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace pixel {

constexpr int kFrameRows = 720;
constexpr int kFrameCols = 1280;
constexpr size_t kFramePixels = static_cast<size_t>(kFrameRows) * kFrameCols;

// The picture (8-bit blue-green-red) at 1280 x 720: as it is when it has that size,
// else scaled (area averaging when shrinking, bilinear when enlarging).
cv::Mat scaleToFrame(const cv::Mat& picture);
// Reads a picture file, scales it and packs it into `frame` (resized to one frame).
// False when the file cannot be read as a picture.
bool loadFrame(const std::string& path, std::vector<uint16_t>& frame);
// Packs an 8-bit blue-green-red picture of 1280 x 720 into a frame.
void pictureToFrame(const cv::Mat& picture, uint16_t* frame);
// Unpacks a frame into an 8-bit blue-green-red picture of 1280 x 720.
cv::Mat frameToPicture(const uint16_t* frame);

}  // namespace pixel
