// FAST on streamed luma: segment test, score, suppression, the streaming pass, and
// OpenCV's own detector as an outside oracle.
#include "hls/fast.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "hls/cvt_color.h"
#include "hls/mat_ops.h"
#include "hls/myhls_pack.h"
#include "my_ocv_hw.h"
#include "pixel/frame_picture.h"
#include "support/test_data.h"

namespace {

using Gray = hls::Mat<720, 1280, hls::HLS_8UC1>;
using Differences = std::vector<int>;

// 16 differences: `value` on the arc of `length` points from `start`, 0 elsewhere.
Differences arc(int start, int length, int value, int elsewhere = 0) {
  // Positions wrap modulo 16, so an arc may run past point 15 back to point 0.
  Differences d(16, elsewhere);
  for (int i = 0; i < length; ++i) d[(start + i) % 16] = value;
  return d;
}

bool segmentTest(const Differences& d) {
  int a[16];
  std::copy(d.begin(), d.end(), a);
  // The threshold is 20. The cases show that a point counts only when its difference is strictly
  // beyond it, and that nine points in a row must share one sign.
  return hls::fastSegmentTest(a, 20);
}

int score(const Differences& d) {
  int a[16];
  std::copy(d.begin(), d.end(), a);
  return hls::coreScore(a, 20);
}

TEST(FastSegmentTest, NineContiguousBeyondTheThreshold) {
  struct Case {
    const char* what;
    Differences d;
    bool corner;
  };
  const Case cases[] = {
      {"9 darker, wrapping past point 0", arc(12, 9, 21), true},
      {"9 brighter", arc(5, 9, -21), true},
      {"8 darker", arc(3, 8, 100), false},
      {"9 at exactly the threshold", arc(0, 9, 20), false},
      {"9 just brighter than the threshold", arc(0, 9, -21), true},
      {"5 darker then 4 brighter",
       [] {
         // Nine points in a row beyond the threshold, but with mixed signs, make no corner.
         Differences d = arc(0, 5, 50);
         for (int k = 5; k < 9; ++k) d[k] = -50;
         return d;
       }(),
       false},
      {"the whole circle", arc(0, 16, -90), true},
  };
  for (const Case& c : cases) EXPECT_EQ(segmentTest(c.d), c.corner) << c.what;
}

// max(threshold, best arc minimum of d, of -d) - 1.
TEST(CoreScore, BestArcMinimumLessOne) {
  EXPECT_EQ(score(arc(0, 16, 21)), 20);
  EXPECT_EQ(score(arc(0, 16, 250)), 249);  // a white pixel on black
  // The negated arc's minimum is 100, against 30 on only seven points the other way, so the score
  // is 100 − 1 = 99.
  EXPECT_EQ(score(arc(4, 9, -100, 30)), 99);
  Differences d = arc(2, 9, 60);
  d[6] = 35;  // the weakest point of the only arc
  EXPECT_EQ(score(d), 34);
  // An arc below the threshold still scores threshold − 1 = 19.
  EXPECT_EQ(score(arc(0, 9, 5)), 19);  // never below the threshold
}

TEST(FastNonmax, StrictlyGreaterThanAllEight) {
  hls::Window<3, 3, int16_t> w;
  for (auto& row : w.val)
    for (auto& v : row) v = 29;
  // A strict maximum of the 3×3 window survives; one equal neighbour is enough to suppress it.
  w.val[1][1] = 30;
  EXPECT_TRUE(hls::fast_nonmax(w));
  w.val[2][0] = 30;
  EXPECT_FALSE(hls::fast_nonmax(w));
}

// A small streamed plane; the mask comes back as a row-major vector.
std::vector<unsigned char> fastMask(const std::vector<unsigned char>& luma, int rows, int cols,
                                    bool nonmax = true) {
  // Streams in rows × cols values; FAST with threshold 20 must read them all and write one mask
  // value per pixel.
  Gray src(rows, cols), mask(rows, cols);
  for (unsigned char v : luma) src.data_stream[0].write(v);
  hls::FAST_t_opr(src, mask, fastCircle, 20, nonmax);
  EXPECT_TRUE(src.data_stream[0].empty());
  std::vector<unsigned char> out;
  while (!mask.data_stream[0].empty()) out.push_back(mask.data_stream[0].read());
  EXPECT_EQ(out.size(), static_cast<size_t>(rows) * cols);
  return out;
}

TEST(FastStreamed, MaskAlignedWithThePicture) {
  constexpr int rows = 16, cols = 20;
  std::vector<unsigned char> luma(rows * cols, 10);
  luma[8 * cols + 9] = 200;
  // Only the pixel at row 8, column 9 is marked 255; every other mask value, including the row-2
  // pixel, is 0.
  luma[2 * cols + 15] = 200;  // row 2: too close to the edge
  const std::vector<unsigned char> mask = fastMask(luma, rows, cols);
  for (int i = 0; i < rows * cols; ++i)
    EXPECT_EQ(mask[i], i == 8 * cols + 9 ? 255 : 0) << i / cols << "," << i % cols;
}

TEST(FastStreamed, AdjacentEqualCorners_SuppressedOnlyWithSuppression) {
  constexpr int rows = 16, cols = 20;
  std::vector<unsigned char> luma(rows * cols, 0);
  // Two equal neighbouring corners score the same, so strict suppression removes both. Without
  // suppression both remain, and nothing else is marked.
  luma[8 * cols + 9] = luma[8 * cols + 10] = 250;
  const std::vector<unsigned char> kept = fastMask(luma, rows, cols);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), 255), 0);
  const std::vector<unsigned char> all = fastMask(luma, rows, cols, false);
  EXPECT_EQ(all[8 * cols + 9], 255);
  EXPECT_EQ(all[8 * cols + 10], 255);
  EXPECT_EQ(std::count(all.begin(), all.end(), 255), 2);
}

// On the luma plane of real pictures as the hardware function makes it, OpenCV's
// FAST (threshold 20, suppression on) finds exactly the corners of the mask.
class FastOracle : public testing::TestWithParam<const char*> {};

TEST_P(FastOracle, OpenCvFindsTheSameCorners) {
  std::vector<uint16_t> frame;
  ASSERT_TRUE(pixel::loadFrame(fctest::sample(GetParam()), frame));
  hls::Mat<720, 1280, hls::HLS_8UC3> bgr, ycrcb;
  Gray luma, cr, cb, lumaCopy, mask;
  // The 16-bit frame goes through the same BGR-to-YCrCb conversion and split as the hardware path,
  // and the unused chroma planes are consumed.
  myhls::int16Array2MatBGR<1280>(frame.data(), bgr);
  hls::CvtColor<hls::HLS_BGR2YCrCb>(bgr, ycrcb);
  hls::Split(ycrcb, luma, cr, cb);
  hls::Consume(cr);
  hls::Consume(cb);
  cv::Mat plane(720, 1280, CV_8UC1);
  // Reading empties the luma stream, so each value is kept in the OpenCV plane and also written
  // into a second stream for FAST.
  for (int i = 0; i < 720 * 1280; ++i) {
    plane.data[i] = luma.data_stream[0].read();
    lumaCopy.data_stream[0].write(plane.data[i]);
  }
  hls::FAST_t_opr(lumaCopy, mask, fastCircle, 20, true);

  std::set<std::pair<int, int>> ours, theirs;
  for (int i = 0; i < 720 * 1280; ++i)
    if (mask.data_stream[0].read() != 0) ours.emplace(i / 1280, i % 1280);
  std::vector<cv::KeyPoint> keypoints;
  cv::FAST(plane, keypoints, 20, true);
  // Keypoint positions are cast to int row and column, so the two sets compare on pixel
  // coordinates.
  for (const cv::KeyPoint& k : keypoints)
    theirs.emplace(static_cast<int>(k.pt.y), static_cast<int>(k.pt.x));
  // More than 50 corners are required, so a result that is empty on both sides cannot pass.
  EXPECT_GT(ours.size(), 50u);
  EXPECT_TRUE(ours == theirs) << ours.size() << " corners here, " << theirs.size() << " by OpenCV";
}

INSTANTIATE_TEST_SUITE_P(Pictures, FastOracle,
                         testing::Values("building.jpg", "board.jpg", "fruits.jpg",
                                         "chessboard.png", "baboon.jpg"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           // Test names are the picture names without their extension.
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
