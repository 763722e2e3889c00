/*
 * Implements the software path: two frame/image converters that share their argument checks and
 * use a single-run fast path when both layouts have no gaps, plus the three processing modes built
 * on OpenCV calls. The converters hand either each row or the whole rectangle to the Pixel16 row
 * kernels, which choose a SIMD version at run time.
 */
#include "my_ocv_sw.h"

#include <cstddef>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "pixel/pixel16_rows.h"

namespace {

constexpr int kDetectColourCode = cv::COLOR_BGR2YCrCb;  // 36
constexpr int kLumaPlane = 0;
constexpr int kFastThreshold = 20;
constexpr bool kNonMaxSuppression = true;
constexpr float kMarkerHalfSize = 1.0f;
const cv::Scalar kMarkerColour(0, 255, 0, 0);  // pure green, blue-green-red order
constexpr int kMarkerThickness = -1;           // filled
constexpr int kMarkerLineType = 8;
constexpr int kMarkerShift = 0;

// The checks shared by both conversions, in their order; 0 when the call may go on.
int checkConversion(const unsigned short* fb, int height, int width, const cv::Mat* mat) {
  if (fb == nullptr || mat == nullptr) return -1;
  // The image may be smaller than the frame; width and height only bound its size, while stride
  // gives the distance between frame rows.
  if (mat->cols > width) return -1;
  if (mat->rows > height) return -1;
  if (mat->channels() != 3) return -1;
  // Each channel is written as one byte.
  if (mat->elemSize1() != 1) return -1;
  return 0;
}

// Whether the image rows and frame rows both follow each other without a gap, so
// that the whole rectangle is one run.
bool oneRun(const cv::Mat* mat, unsigned int stride) {
  return mat->isContinuous() && stride == static_cast<unsigned int>(mat->cols);
}

}  // namespace

int ocvFbToMat(unsigned short* fb, int height, int width, unsigned int stride, cv::Mat* mat) {
  if (checkConversion(fb, height, width, mat) != 0) return -1;
  // An empty image converts nothing and still returns 0; the null checks run before this test, so
  // null pointers still give -1.
  if (mat->rows <= 0 || mat->cols <= 0) return 0;
  // Example: a continuous 1280 x 720 image with stride 1280 is converted in one call of 921600
  // pixels; with stride 2048 each of the 720 rows is converted on its own, starting at fb + r *
  // 2048.
  if (oneRun(mat, stride)) {
    pixel::pixel16Unpack(fb, mat->ptr<uint8_t>(0), static_cast<long>(mat->rows) * mat->cols);
    return 0;
  }
  for (int r = 0; r < mat->rows; ++r) {
    pixel::pixel16Unpack(fb + static_cast<size_t>(r) * stride, mat->ptr<uint8_t>(r), mat->cols);
  }
  return 0;
}

int ocvMatToFb(unsigned short* fb, int height, int width, unsigned int stride, cv::Mat* mat) {
  if (checkConversion(fb, height, width, mat) != 0) return -1;
  if (mat->rows <= 0 || mat->cols <= 0) return 0;
  if (oneRun(mat, stride)) {
    pixel::pixel16Pack(mat->ptr<uint8_t>(0), fb, static_cast<long>(mat->rows) * mat->cols);
    return 0;
  }
  for (int r = 0; r < mat->rows; ++r) {
    pixel::pixel16Pack(mat->ptr<uint8_t>(r), fb + static_cast<size_t>(r) * stride, mat->cols);
  }
  return 0;
}

int ocvSwFastCorner(cv::Mat* src, cv::Mat* dst) {
  // The copy is taken before the in-place conversion, so dst keeps the original colours under the
  // markers.
  src->copyTo(*dst);
  cv::cvtColor(*src, *src, kDetectColourCode, 0);
  std::vector<cv::Mat> planes;
  cv::split(*src, planes);
  std::vector<cv::KeyPoint> keypoints;
  cv::FAST(planes[kLumaPlane], keypoints, kFastThreshold, kNonMaxSuppression);
  for (const cv::KeyPoint& kp : keypoints) {
    // The coordinates are truncated toward zero: a corner at (10.6, 20.2) gives from (9, 19) and
    // to (11, 21), and the filled rectangle includes both corners, so it covers 3 x 3 pixels.
    const cv::Point from(static_cast<int>(kp.pt.x - kMarkerHalfSize),
                         static_cast<int>(kp.pt.y - kMarkerHalfSize));
    const cv::Point to(static_cast<int>(kp.pt.x + kMarkerHalfSize),
                       static_cast<int>(kp.pt.y + kMarkerHalfSize));
    cv::rectangle(*dst, from, to, kMarkerColour, kMarkerThickness, kMarkerLineType, kMarkerShift);
  }
  return static_cast<int>(keypoints.size());
}

void ocvSwPassthrough(cv::Mat* src, cv::Mat* dst) {
  src->copyTo(*dst);
}

void ocvSwColorGrey(cv::Mat* src, cv::Mat* dst) {
  cv::Mat grey;
  // The grey result is expanded back to three equal channels so that dst keeps the three-channel
  // layout the frame packer checks for.
  cv::cvtColor(*src, grey, cv::COLOR_BGR2GRAY, 0);
  cv::cvtColor(grey, *dst, cv::COLOR_GRAY2BGR, 0);
}
