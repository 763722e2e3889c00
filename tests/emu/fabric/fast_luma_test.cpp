// The fabric's FAST stage on a luma plane against OpenCV's own FAST (threshold 20,
// suppression on) on the same plane, corner for corner, and against the corners the
// overlay marks.
#include "emu/fabric/fast_luma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/features2d.hpp>

#include "emu/fabric/colour_row.h"
#include "emu/fabric/fast_corner_overlay.h"
#include "pixel/frame_picture.h"
#include "support/test_data.h"

namespace {

// Frame height and width of the sample pictures; the whole-plane calls below pass these, and the
// overlay call at the end uses the same frame without sizes.
constexpr int kRows = pixel::kFrameRows;
constexpr int kCols = pixel::kFrameCols;

class FastLuma : public testing::TestWithParam<const char*> {};

// The frame's luma comes from the fabric's own colour row, so the fabric and OpenCV both run FAST
// on exactly the same bytes; only the corner detection itself is compared.
TEST_P(FastLuma, SameCornersAsOpenCv) {
  std::vector<uint16_t> frame;
  ASSERT_TRUE(pixel::loadFrame(fctest::sample(GetParam()), frame));
  std::vector<uint8_t> luma(frame.size());
  std::vector<uint16_t> pass(frame.size());
  // The round-trip plane `pass` is filled too but not used here.
  fabric::colour_row_scalar(frame.data(), luma.data(), pass.data(), static_cast<int>(frame.size()));

  std::vector<fabric::Corner> corners;
  const int n = fabric::fast_luma_corners(luma.data(), kRows, kCols, corners);
  ASSERT_EQ(n, static_cast<int>(corners.size()));
  std::vector<std::pair<int, int>> ours;
  for (const fabric::Corner& c : corners) ours.emplace_back(c.row, c.col);
  // Pairs compare by row first and then by column, so this checks that corners come out in
  // row-major order.
  EXPECT_TRUE(std::is_sorted(ours.begin(), ours.end()));

  std::vector<cv::KeyPoint> keypoints;
  cv::FAST(cv::Mat(kRows, kCols, CV_8UC1, luma.data()), keypoints, 20, true);
  std::set<std::pair<int, int>> theirs;
  // OpenCV gives float positions with y as the row and x as the column; truncating to int recovers
  // the pixel centre.
  for (const cv::KeyPoint& k : keypoints)
    theirs.emplace(static_cast<int>(k.pt.y), static_cast<int>(k.pt.x));
  // Without a lower bound, two empty results would compare equal and pass.
  EXPECT_GT(ours.size(), 50u);
  const std::set<std::pair<int, int>> ourSet(ours.begin(), ours.end());
  EXPECT_TRUE(ourSet == theirs) << ours.size() << " corners here, " << theirs.size()
                                << " by OpenCV";

  std::vector<uint16_t> out(frame.size());
  // The overlay must report exactly as many corners as the luma stage finds on the same frame.
  EXPECT_EQ(fabric::fast_corner_overlay(frame.data(), out.data()), n);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FastLuma,
                         testing::Values("building.jpg", "board.jpg", "fruits.jpg",
                                         "chessboard.png", "baboon.jpg"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           // The test name is the file name up to its first dot: "building.jpg"
                           // gives "building".
                           return name.substr(0, name.find('.'));
                         });

// Planes too small for any centre, a single bright pixel at the edges of where a
// corner can be, and planes too wide to number.
TEST(FastLuma, EdgesAndSizes) {
  // The vector starts non-empty so that the check below shows a call clears it rather than
  // appending.
  std::vector<fabric::Corner> corners{{1, 1}};
  std::vector<uint8_t> plane(7 * 7, 0);
  EXPECT_EQ(fabric::fast_luma_corners(plane.data(), 6, 7, corners), 0);
  EXPECT_TRUE(corners.empty());
  EXPECT_EQ(fabric::fast_luma_corners(plane.data(), 7, 6, corners), 0);
  // With 7 rows and columns, (3, 3) is the only possible centre.
  plane[3 * 7 + 3] = 200;
  ASSERT_EQ(fabric::fast_luma_corners(plane.data(), 7, 7, corners), 1);
  EXPECT_EQ(corners[0].row, 3);
  EXPECT_EQ(corners[0].col, 3);

  // With 12 rows and 50 columns, centres run over rows 3 to 8 and columns 3 to 46. The first two
  // cases sit on the outermost centres. The other four are one step beyond a row or column limit,
  // so they must give no corner.
  constexpr int rows = 12, cols = 50;
  for (const auto& [r, c, expected] : std::vector<std::tuple<int, int, int>>{
           {3, 3, 1}, {8, 46, 1}, {2, 20, 0}, {9, 20, 0}, {6, 2, 0}, {6, 47, 0}}) {
    std::vector<uint8_t> p(rows * cols, 10);
    p[r * cols + c] = 250;
    EXPECT_EQ(fabric::fast_luma_corners(p.data(), rows, cols, corners), expected) << r << "," << c;
  }
  std::vector<uint8_t> wide(7 * (fabric::kMaxCols + 1), 0);
  // A column count the fabric cannot number is refused with -1.
  EXPECT_EQ(fabric::fast_luma_corners(wide.data(), 7, fabric::kMaxCols + 1, corners), -1);
}

}  // namespace
