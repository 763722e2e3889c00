// The default HDMI source's scene: a grainy field of small coloured squares drifting
// diagonally, with bouncing stars turning over it and a frame counter. Every square
// and star point is a corner, so the corner detectors have plenty to find.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace emu {

class TestPattern {
 public:
  TestPattern();
  // Draws frame number n into out (allocated once as kVideoHeight x kVideoWidth BGR).
  void render(uint64_t n, cv::Mat& out) const;

 private:
  cv::Mat field_;  // the squares, one drift period larger than the screen both ways
};

}  // namespace emu
