// The software vision path: frame conversions and the OpenCV corner overlay.
#include "my_ocv_sw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pixel/frame_picture.h"
#include "support/overlay_cases.h"
#include "support/test_data.h"

namespace {

constexpr int kRows = 720;
constexpr int kCols = 1280;
constexpr unsigned kStride = 1280;

struct WordBytes {
  uint16_t word;
  uint8_t b, g, r;
};

// The field mapping, both ways.
TEST(OcvFbToMat, MapsEachFieldToTheTopOfItsByte) {
  const WordBytes cases[] = {
      {0x0000, 0, 0, 0},   {0xF800, 0, 0, 248},     {0x07C0, 248, 0, 0},
      {0x003F, 0, 252, 0}, {0xFFFF, 248, 252, 248},
  };
  for (const WordBytes& c : cases) {
    unsigned short fb[1] = {c.word};
    cv::Mat mat(1, 1, CV_8UC3);
    ASSERT_EQ(ocvFbToMat(fb, 1, 1, 1, &mat), 0);
    EXPECT_EQ(mat.at<cv::Vec3b>(0, 0), cv::Vec3b(c.b, c.g, c.r)) << std::hex << c.word;
  }
}

TEST(OcvMatToFb, KeepsTheTopBitsOfEachByte) {
  const WordBytes cases[] = {{0xFFFF, 255, 255, 255}, {0x0000, 7, 3, 7}, {0x0841, 8, 4, 8}};
  for (const WordBytes& c : cases) {
    unsigned short fb[1] = {0x1234};
    cv::Mat mat(1, 1, CV_8UC3, cv::Scalar(c.b, c.g, c.r));
    ASSERT_EQ(ocvMatToFb(fb, 1, 1, 1, &mat), 0);
    EXPECT_EQ(fb[0], c.word) << int(c.b) << "," << int(c.g) << "," << int(c.r);
  }
}

// A full frame holding every word (and more), unpacked and packed back.
TEST(OcvConversions, FrameRoundTrip_GivesBackEveryWord) {
  std::vector<unsigned short> frame(pixel::kFramePixels), back(pixel::kFramePixels);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned short>(i * 7);
  cv::Mat mat(kRows, kCols, CV_8UC3);
  ASSERT_EQ(ocvFbToMat(frame.data(), kRows, kCols, kStride, &mat), 0);
  ASSERT_EQ(ocvMatToFb(back.data(), kRows, kCols, kStride, &mat), 0);
  EXPECT_EQ(back, frame);
}

// Refused arguments: -1 and nothing touched on either side.
struct Refusal {
  const char* what;
  int rows, cols, type;
};

class OcvConversionRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(OcvConversionRefusal, ReturnsMinusOne_TouchesNothing) {
  const Refusal& r = GetParam();
  std::vector<unsigned short> frame(static_cast<size_t>(kRows + 1) * (kCols + 1), 0x5A5A);
  const std::vector<unsigned short> original = frame;
  cv::Mat mat(r.rows, r.cols, r.type, cv::Scalar::all(77));
  const cv::Mat before = mat.clone();

  EXPECT_EQ(ocvFbToMat(frame.data(), kRows, kCols, kStride, &mat), -1);
  EXPECT_EQ(cv::norm(mat, before, cv::NORM_INF), 0.0);
  EXPECT_EQ(ocvMatToFb(frame.data(), kRows, kCols, kStride, &mat), -1);
  EXPECT_EQ(frame, original);
}

INSTANTIATE_TEST_SUITE_P(Checks, OcvConversionRefusal,
                         testing::Values(Refusal{"one column too many", kRows, kCols + 1, CV_8UC3},
                                         Refusal{"one row too many", kRows + 1, kCols, CV_8UC3},
                                         Refusal{"one channel", kRows, kCols, CV_8UC1},
                                         Refusal{"four channels", kRows, kCols, CV_8UC4},
                                         // Elements wider than a byte would be written as bytes.
                                         Refusal{"16-bit channels", kRows, kCols, CV_16UC3}),
                         [](const testing::TestParamInfo<Refusal>& param) {
                           std::string name = param.param.what;
                           for (char& ch : name)
                             if (ch == ' ' || ch == '-') ch = '_';
                           return name;
                         });

TEST(OcvConversions, NullPointers_AreRefused) {
  unsigned short fb[4] = {};
  cv::Mat mat(2, 2, CV_8UC3);
  EXPECT_EQ(ocvFbToMat(nullptr, 2, 2, 2, &mat), -1);
  EXPECT_EQ(ocvMatToFb(nullptr, 2, 2, 2, &mat), -1);
  EXPECT_EQ(ocvFbToMat(fb, 2, 2, 2, nullptr), -1);
  EXPECT_EQ(ocvMatToFb(fb, 2, 2, 2, nullptr), -1);
}

TEST(OcvConversions, ZeroRows_ConvertsNothing) {
  unsigned short fb[4] = {1, 2, 3, 4};
  cv::Mat mat(0, kCols, CV_8UC3);
  EXPECT_EQ(ocvFbToMat(fb, kRows, kCols, kStride, &mat), 0);
  EXPECT_EQ(ocvMatToFb(fb, kRows, kCols, kStride, &mat), 0);
  EXPECT_EQ(fb[0], 1);
  EXPECT_EQ(fb[3], 4);
}

// A 2 x 2 image in a frame 4 words wide: words 0, 1, 4 and 5 are the rectangle;
// 2, 3, 6 and 7 are neither read nor written.
TEST(OcvConversions, RectangleOnly_WordsBesideItUntouched) {
  unsigned short fb[8] = {0xF800, 0x07C0, 0xFFFF, 0xFFFF, 0x003F, 0x0841, 0xFFFF, 0xFFFF};
  cv::Mat mat(2, 2, CV_8UC3);
  ASSERT_EQ(ocvFbToMat(fb, 2, 4, 4, &mat), 0);
  EXPECT_EQ(mat.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 248));
  EXPECT_EQ(mat.at<cv::Vec3b>(0, 1), cv::Vec3b(248, 0, 0));
  EXPECT_EQ(mat.at<cv::Vec3b>(1, 0), cv::Vec3b(0, 252, 0));
  EXPECT_EQ(mat.at<cv::Vec3b>(1, 1), cv::Vec3b(8, 4, 8));

  unsigned short out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(ocvMatToFb(out, 2, 4, 4, &mat), 0);
  const unsigned short expected[8] = {0xF800, 0x07C0, 3, 4, 0x003F, 0x0841, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << "word " << i;
}

// An image that is a window into a larger one is converted row by row through its
// own row step: the pixels of the larger image around it keep their values.
TEST(OcvConversions, ImageWindow_OnlyTheWindowIsWritten) {
  cv::Mat whole(6, 8, CV_8UC3, cv::Scalar(1, 2, 3));
  cv::Mat window = whole(cv::Rect(2, 1, 4, 3));
  std::vector<unsigned short> fb(4 * 3, 0xFFFF);
  ASSERT_EQ(ocvFbToMat(fb.data(), 3, 4, 4, &window), 0);
  for (int r = 0; r < whole.rows; ++r)
    for (int c = 0; c < whole.cols; ++c) {
      const bool inside = r >= 1 && r < 4 && c >= 2 && c < 6;
      EXPECT_EQ(whole.at<cv::Vec3b>(r, c), inside ? cv::Vec3b(248, 252, 248) : cv::Vec3b(1, 2, 3))
          << r << "," << c;
    }
  std::vector<unsigned short> back(4 * 3, 0);
  ASSERT_EQ(ocvMatToFb(back.data(), 3, 4, 4, &window), 0);
  for (unsigned short w : back) EXPECT_EQ(w, 0xFFFF);
}

class OcvSwFastCornerTest : public testing::Test {
 protected:
  cv::Mat src{kRows, kCols, CV_8UC3, cv::Scalar(0, 0, 0)};
  cv::Mat dst{kRows, kCols, CV_8UC3};
};

TEST_F(OcvSwFastCornerTest, UniformImage_NoCorner_CopyUnchanged) {
  src.setTo(cv::Scalar(40, 120, 200));
  const cv::Mat input = src.clone();
  EXPECT_EQ(ocvSwFastCorner(&src, &dst), 0);
  EXPECT_EQ(cv::norm(dst, input, cv::NORM_INF), 0.0);
}

TEST_F(OcvSwFastCornerTest, SingleWhitePixel_OneGreenSquareOnIt) {
  src.at<cv::Vec3b>(100, 200) = cv::Vec3b(255, 255, 255);
  const cv::Mat input = src.clone();
  EXPECT_EQ(ocvSwFastCorner(&src, &dst), 1);
  cv::Mat expected = input.clone();
  expected(cv::Rect(199, 99, 3, 3)).setTo(cv::Scalar(0, 255, 0));
  EXPECT_EQ(cv::norm(dst, expected, cv::NORM_INF), 0.0);

  // Packed, every marker pixel is the word 0x003F.
  std::vector<unsigned short> frame(pixel::kFramePixels);
  ASSERT_EQ(ocvMatToFb(frame.data(), kRows, kCols, kStride, &dst), 0);
  for (int r = 99; r <= 101; ++r)
    for (int c = 199; c <= 201; ++c) EXPECT_EQ(frame[r * kStride + c], 0x003F);
}

// The fixtures of the overlay rules, through the software path of mode 1: the
// threshold of 20 (a circle 21 grey levels brighter or darker makes a corner, 20 does
// not) and the suppression of equal neighbours. The overlay is painted on a copy of
// the input, so the words around the squares come back as they went in.
class OcvSwFastCornerCase : public testing::TestWithParam<fctest::OverlayCase> {};

TEST_P(OcvSwFastCornerCase, CountsAndMarksTheCornersOfTheRule) {
  const fctest::OverlayCase& c = GetParam();
  std::vector<uint16_t> frame = fctest::makeFrame(c);
  cv::Mat src(kRows, kCols, CV_8UC3), dst(kRows, kCols, CV_8UC3);
  ASSERT_EQ(ocvFbToMat(frame.data(), kRows, kCols, kStride, &src), 0);

  EXPECT_EQ(ocvSwFastCorner(&src, &dst), static_cast<int>(c.corners.size()));

  ASSERT_EQ(ocvMatToFb(frame.data(), kRows, kCols, kStride, &dst), 0);
  std::vector<uint16_t> expected = fctest::makeFrame(c);
  for (const fctest::Spot& s : c.corners)
    for (int r = s.row - 1; r <= s.row + 1; ++r)
      for (int col = s.col - 1; col <= s.col + 1; ++col)
        expected[static_cast<size_t>(r) * kStride + col] = fctest::kMarkWord;
  EXPECT_EQ(fctest::frameDifferences(frame, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Rules, OcvSwFastCornerCase, testing::ValuesIn(fctest::overlayCases()),
                         [](const testing::TestParamInfo<fctest::OverlayCase>& param) {
                           return std::string(param.param.name);
                         });

// The input image is converted in place: afterwards it holds Y, Cr, Cb.
TEST_F(OcvSwFastCornerTest, SourceIsConsumed_HoldsYCrCb) {
  const cv::Mat input = cv::imread(fctest::sample("fruits.jpg"), cv::IMREAD_COLOR);
  ASSERT_FALSE(input.empty());
  src = pixel::scaleToFrame(input).clone();
  cv::Mat ycrcb;
  cv::cvtColor(src, ycrcb, cv::COLOR_BGR2YCrCb);
  EXPECT_GT(ocvSwFastCorner(&src, &dst), 0);
  EXPECT_EQ(cv::norm(src, ycrcb, cv::NORM_INF), 0.0);
}

TEST(OcvSwPassthrough, DestinationIsACopy) {
  cv::Mat src(4, 5, CV_8UC3);
  cv::randu(src, 0, 256);
  cv::Mat dst;
  ocvSwPassthrough(&src, &dst);
  EXPECT_EQ(cv::norm(dst, src, cv::NORM_INF), 0.0);
  EXPECT_NE(dst.data, src.data);
}

TEST(OcvSwColorGrey, PureRed_ThreeEqualChannelsOfItsLuma) {
  cv::Mat src(2, 3, CV_8UC3, cv::Scalar(0, 0, 255));
  cv::Mat dst;
  ocvSwColorGrey(&src, &dst);
  ASSERT_EQ(dst.type(), CV_8UC3);
  cv::Mat grey;
  cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
  const uchar luma = grey.at<uchar>(0, 0);
  EXPECT_EQ(luma, 76);  // 0.299 * 255
  for (int r = 0; r < dst.rows; ++r)
    for (int c = 0; c < dst.cols; ++c)
      EXPECT_EQ(dst.at<cv::Vec3b>(r, c), cv::Vec3b(luma, luma, luma));
}

}  // namespace
