// The corner overlay on two cores gives the frame of one core. Synthetic frames
// only, so that nothing but this unit's threads runs under the thread checker.
#include "emu/fabric/parallel_overlay.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/overlay_cases.h"

namespace {

using Frame = std::vector<uint16_t>;
constexpr size_t kPixels = static_cast<size_t>(fabric::kFrameRows) * fabric::kFrameCols;

// Noise, few levels side by side, and bright dots on a dark ground, some of them on
// the rows around the split.
std::vector<Frame> frames() {
  std::mt19937 random(9);
  Frame noise(kPixels), levels(kPixels), dots(kPixels, 0x1082);
  for (auto& w : noise) w = static_cast<uint16_t>(random());
  for (auto& w : levels) w = static_cast<uint16_t>((random() % 4) * 0x4208);
  for (int i = 0; i < 5000; ++i) dots[random() % kPixels] = 0xFFFF;
  for (int c = 10; c < 1270; c += 9) dots[358 * 1280 + c] = dots[361 * 1280 + c + 4] = 0xFFFF;
  return {noise, levels, dots};
}

TEST(ParallelOverlay, SameAsOneCore) {
  fabric::ParallelOverlay overlay;
  for (const Frame& in : frames()) {
    Frame one(kPixels), two(kPixels);
    const int corners = fabric::fast_corner_overlay(in.data(), one.data());
    EXPECT_GT(corners, 0);
    EXPECT_EQ(overlay.run(in.data(), two.data()), corners);
    EXPECT_EQ(fctest::frameDifferences(two, one), "");
  }
}

// Frame after frame on the same worker, which sometimes takes bands and sometimes
// finds none left or its frame withdrawn.
TEST(ParallelOverlay, ManyFramesInARow) {
  constexpr int rows = 128, cols = 200;
  fabric::ParallelOverlay overlay;
  std::mt19937 random(4);
  for (int i = 0; i < 40; ++i) {
    Frame in(rows * cols), one(rows * cols), two(rows * cols);
    for (auto& w : in) w = static_cast<uint16_t>((random() % 3) * 0x5294);
    const int corners = fabric::fast_corner_overlay(in.data(), one.data(), rows, cols);
    ASSERT_EQ(overlay.run(in.data(), two.data(), rows, cols), corners) << "frame " << i;
    ASSERT_EQ(two, one) << "frame " << i;
  }
}

// Output over input, and a small frame, stay on the calling thread and stay right.
TEST(ParallelOverlay, OverlapOrSmallFrame_OneCore) {
  fabric::ParallelOverlay overlay;
  Frame frame = frames()[2], one(kPixels);
  const int corners = fabric::fast_corner_overlay(frame.data(), one.data());
  EXPECT_EQ(overlay.run(frame.data(), frame.data()), corners);
  EXPECT_EQ(fctest::frameDifferences(frame, one), "");

  Frame small(20 * 30, 0), smallOut(20 * 30);
  small[10 * 30 + 15] = 0xFFFF;
  EXPECT_EQ(overlay.run(small.data(), smallOut.data(), 20, 30), 1);
}

TEST(ParallelOverlay, MovedFrom_StillComputes) {
  fabric::ParallelOverlay first;
  fabric::ParallelOverlay second(std::move(first));
  const Frame in = frames()[1];
  Frame a(kPixels), b(kPixels), c(kPixels);
  const int corners = fabric::fast_corner_overlay(in.data(), a.data());
  EXPECT_EQ(second.run(in.data(), b.data()), corners);
  EXPECT_EQ(first.run(in.data(), c.data()), corners);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(fctest::frameDifferences(b, a), "");
  EXPECT_EQ(fctest::frameDifferences(c, a), "");
}

}  // namespace
