#include "test_pattern.h"

#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "frame_pixels.h"

namespace emu {

namespace {

constexpr int kPitch = 48;   // distance between squares, and the drift period
constexpr int kSquare = 18;  // square side
constexpr int kDriftX = 2;   // pixels per frame
constexpr int kDriftY = 1;
constexpr int kStars = 5;
constexpr int kStarPoints = 5;
constexpr double kPi = 3.14159265358979323846;
// A fixed grain over the field: flat shapes give equal corner scores along their edges,
// which non-maximum suppression removes all together; the grain breaks those ties as a
// camera's noise would.
constexpr int kGrain = 6;
constexpr uint64_t kGrainSeed = 0x5EED;

// A position bouncing between 0 and span at speed pixels per frame.
int bounce(uint64_t n, int speed, int phase, int span) {
  const uint64_t travel = n * static_cast<uint64_t>(speed) + static_cast<uint64_t>(phase);
  const auto p = static_cast<int>(travel % static_cast<uint64_t>(2 * span));
  return p < span ? p : 2 * span - p;
}

}  // namespace

TestPattern::TestPattern()
    : field_(kVideoHeight + kPitch, kVideoWidth + kPitch, CV_8UC3, cv::Scalar(40, 24, 16)) {
  for (int y = 0; y < field_.rows; y += kPitch) {
    for (int x = 0; x < field_.cols; x += kPitch) {
      // Hues change across the field so that colour survives the 16-bit packing.
      const cv::Scalar colour(80 + (x * 175) / field_.cols, 255 - (y * 160) / field_.rows,
                              120 + ((x + y) % 136));
      cv::rectangle(
          field_,
          cv::Rect(x + (kPitch - kSquare) / 2, y + (kPitch - kSquare) / 2, kSquare, kSquare),
          colour, cv::FILLED);
    }
  }
  cv::Mat grain(field_.size(), CV_16SC3);
  cv::RNG(kGrainSeed).fill(grain, cv::RNG::UNIFORM, -kGrain, kGrain + 1);
  cv::Mat wide;
  field_.convertTo(wide, CV_16SC3);
  wide += grain;
  wide.convertTo(field_, CV_8UC3);  // saturating
}

void TestPattern::render(uint64_t n, cv::Mat& out) const {
  out.create(kVideoHeight, kVideoWidth, CV_8UC3);
  const auto dx = static_cast<int>(n * kDriftX % kPitch);
  const auto dy = static_cast<int>(n * kDriftY % kPitch);
  field_(cv::Rect(kPitch - dx, kPitch - dy, kVideoWidth, kVideoHeight)).copyTo(out);

  cv::Point star[2 * kStarPoints];
  const cv::Point* outline = star;
  const int corners = 2 * kStarPoints;
  for (int s = 0; s < kStars; ++s) {
    const int radius = 50 + 12 * s;
    const cv::Point centre(radius + bounce(n, 3 + s, 211 * s, kVideoWidth - 2 * radius),
                           radius + bounce(n, 2 + (s % 3), 97 * s, kVideoHeight - 2 * radius));
    const double turn = static_cast<double>(n % 720) * kPi / 360.0 * (s % 2 ? 1 : -1);
    for (int p = 0; p < 2 * kStarPoints; ++p) {
      const double angle = turn + p * kPi / kStarPoints;
      const double r = p % 2 ? radius * 0.45 : radius;
      star[p] = cv::Point(centre.x + static_cast<int>(std::lround(r * std::cos(angle))),
                          centre.y + static_cast<int>(std::lround(r * std::sin(angle))));
    }
    const cv::Scalar colour(s % 2 ? 250 : 30, 60 + 40 * s, s % 2 ? 40 : 250);
    cv::fillPoly(out, &outline, &corners, 1, colour, cv::LINE_8);
  }

  char label[32];
  std::snprintf(label, sizeof label, "frame %llu", static_cast<unsigned long long>(n));
  cv::putText(out, label, cv::Point(24, kVideoHeight - 28), cv::FONT_HERSHEY_SIMPLEX, 1.2,
              cv::Scalar(255, 255, 255), 2, cv::LINE_8);
}

}  // namespace emu
