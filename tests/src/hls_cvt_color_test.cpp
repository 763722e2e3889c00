// Fixed-point coefficients and the colour conversions of streamed images.
#include "hls/cvt_color.h"

#include <gtest/gtest.h>

#include "hls/fixed_point.h"

namespace {

using Pixel = hls::Scalar<3, unsigned char>;

// Builds a three-channel pixel; each value is converted to unsigned char, so only 0 to 255 keep
// their value.
Pixel pixel(int a, int b, int c) {
  Pixel p;
  p.val[0] = static_cast<unsigned char>(a);
  p.val[1] = static_cast<unsigned char>(b);
  p.val[2] = static_cast<unsigned char>(c);
  return p;
}

// Each coefficient truncated toward minus infinity to whole units of 2^-22.
TEST(FixedPoint, CoefficientsInUnits) {
  using namespace hls::fixed;
  EXPECT_EQ(kLumaRed, 1254096);
  EXPECT_EQ(kLumaGreen, 2462056);
  EXPECT_EQ(kLumaBlue, 478150);
  EXPECT_EQ(kCrScale, 2990538);
  EXPECT_EQ(kCbScale, 2365587);
  EXPECT_EQ(kRedFromCr, 5884608);
  EXPECT_EQ(kGreenFromCr, -2994734);
  EXPECT_EQ(kGreenFromCb, -1442841);
  EXPECT_EQ(kBlueFromCb, 7436500);
  // Just below 1: white stays 255.
  EXPECT_EQ(kLumaRed + kLumaGreen + kLumaBlue, 4194302);
}

TEST(FixedPoint, RoundsHalvesUpAndClamps) {
  using namespace hls::fixed;
  // One unit under a half still rounds down to 3; exactly a half rounds up to 4.
  EXPECT_EQ(roundToByte(3 * kOne + kHalf - 1), 3);
  EXPECT_EQ(roundToByte(3 * kOne + kHalf), 4);
  EXPECT_EQ(roundToByte(-kOne + kHalf), 0);  // -0.5 rounds to 0
  EXPECT_EQ(roundToByte(-7 * kOne), 0);
  // Results above 255 clamp to 255.
  EXPECT_EQ(roundToByte(300 * kOne), 255);
}

TEST(CvtColor, Luma_OfWhiteAndPrimaries) {
  EXPECT_EQ(hls::lumaOf(255, 255, 255), 255);
  // The same 248 yields 74 as the third argument but 28 as the first, so the third channel carries
  // much the larger weight.
  EXPECT_EQ(hls::lumaOf(248, 252, 248), 250);
  EXPECT_EQ(hls::lumaOf(0, 0, 248), 74);
  EXPECT_EQ(hls::lumaOf(248, 0, 0), 28);
  EXPECT_EQ(hls::lumaOf(0, 252, 0), 148);
}

TEST(CvtColor, WhiteOfAFrame_ComesBackWithGreen251) {
  const Pixel ycrcb = hls::bgrToYCrCb(pixel(248, 252, 248));
  EXPECT_EQ(ycrcb.val[0], 250);
  // Both chroma values are 127, so the near-white frame pixel is almost neutral.
  EXPECT_EQ(ycrcb.val[1], 127);
  EXPECT_EQ(ycrcb.val[2], 127);
  const Pixel bgr = hls::yCrCbToBgr(ycrcb);
  // Blue and red keep their top 5 bits; green 251 packs to 62, not 63.
  EXPECT_EQ(bgr.val[0], 248);
  EXPECT_EQ(bgr.val[1], 251);
  EXPECT_EQ(bgr.val[2], 249);
}

// The marker colour, Y 149, Cr 21, Cb 43, is pure green once converted back.
TEST(CvtColor, MarkColour_IsGreen) {
  const Pixel bgr = hls::yCrCbToBgr(pixel(149, 21, 43));
  EXPECT_EQ(bgr.val[0], 0);
  EXPECT_EQ(bgr.val[1], 255);
  EXPECT_EQ(bgr.val[2], 0);
}

TEST(CvtColor, StreamedImages_EachCode) {
  // Each image is one row of two pixels, written and read as a stream.
  hls::Mat<720, 1280, hls::HLS_8UC3> bgr(1, 2), ycrcb(1, 2), back(1, 2), grey3(1, 2);
  hls::Mat<720, 1280, hls::HLS_8UC1> grey(1, 2);
  hls::Mat<720, 1280, hls::HLS_8UC3> again(1, 2);
  bgr << pixel(248, 252, 248) << pixel(0, 0, 248);
  again << pixel(248, 252, 248) << pixel(0, 0, 248);

  hls::CvtColor<hls::HLS_BGR2YCrCb>(bgr, ycrcb);
  hls::CvtColor<hls::HLS_YCrCb2BGR>(ycrcb, back);
  const Pixel white = back.read();
  EXPECT_EQ(white.val[1], 251);
  // The second pixel is read only to empty the stream.
  back.read();

  hls::CvtColor<hls::HLS_BGR2GRAY>(again, grey);
  hls::CvtColor<hls::HLS_GRAY2BGR>(grey, grey3);
  // Converting grey back to three channels repeats the one luma value in every channel: 250 for
  // the near-white pixel and 74 for the other.
  const Pixel g0 = grey3.read(), g1 = grey3.read();
  EXPECT_EQ(g0.val[0], 250);
  EXPECT_EQ(g0.val[2], 250);
  EXPECT_EQ(g1.val[0], 74);
  EXPECT_EQ(g1.val[1], 74);
  // The conversions consumed their inputs, leaving the source streams empty.
  EXPECT_TRUE(bgr.data_stream[0].empty() && grey.data_stream[0].empty());
}

}  // namespace
