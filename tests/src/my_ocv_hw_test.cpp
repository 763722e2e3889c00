// The hardware functions built for the processor, the reference of the accelerator.
#include "my_ocv_hw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "hls/cvt_color.h"
#include "hls/mat.h"
#include "hls/myhls_pack.h"
#include "regmap/pixel16.h"
#include "support/overlay_cases.h"

namespace {

using Frame = std::vector<unsigned short>;
using RgbImage = hls::Mat<720, 1280, hls::HLS_8UC3>;
// The number of 16-bit words in one frame of kHwRows by kHwCols.
constexpr size_t kPixels = static_cast<size_t>(kHwRows) * kHwCols;

Frame uniformFrame(unsigned short word) {
  return Frame(kPixels, word);
}

TEST(FastCircle, SixteenPointsClockwiseFromStraightAbove) {
  // Each entry is an offset inside a 7 x 7 window whose centre is (3, 3).
  const int expected[16][2] = {{3, 0}, {4, 0}, {5, 1}, {6, 2}, {6, 3}, {6, 4}, {5, 5}, {4, 6},
                               {3, 6}, {2, 6}, {1, 5}, {0, 4}, {0, 3}, {0, 2}, {1, 1}, {2, 0}};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(fastCircle[k][0], expected[k][0]) << "point " << k;
    EXPECT_EQ(fastCircle[k][1], expected[k][1]) << "point " << k;
  }
}

TEST(MyhlsPackers, UnpackAndPack_MapFieldsLikeTheSoftwarePath) {
  struct Case {
    unsigned short word;
    unsigned char b, g, r;
  };
  // Bits 15-11 go to red, 10-6 to blue and 5-0 to green, each moved to the top of its byte. For
  // example, 0xF800 gives red 31 << 3 = 248, and 0x003F gives green 63 << 2 = 252.
  const Case unpacked[] = {
      {0xFFFF, 248, 252, 248}, {0xF800, 0, 0, 248}, {0x07C0, 248, 0, 0}, {0x003F, 0, 252, 0}};
  for (const Case& c : unpacked) {
    RgbImage img(1, 1);
    unsigned short fb[1] = {c.word};
    myhls::int16Array2MatBGR<1280>(fb, img);
    const RgbImage::Pixel p = img.read();
    EXPECT_EQ(p.val[0], c.b);
    EXPECT_EQ(p.val[1], c.g);
    EXPECT_EQ(p.val[2], c.r);
  }
  // Packing keeps only the top bits of each byte. Bytes 7, 3 and 7 have none of the kept bits set
  // and give 0x0000. The 0x1234 already in fb is overwritten entirely.
  const Case packed[] = {{0xFFFF, 255, 255, 255}, {0x0000, 7, 3, 7}};
  for (const Case& c : packed) {
    RgbImage img(1, 1);
    RgbImage::Pixel p;
    p.val[0] = c.b;
    p.val[1] = c.g;
    p.val[2] = c.r;
    img.write(p);
    unsigned short fb[1] = {0x1234};
    myhls::matBGR2Int16Array<1280>(img, fb);
    EXPECT_EQ(fb[0], c.word);
  }
}

TEST(CvHwPassthrough, CopiesEveryWord) {
  Frame in(kPixels), out(kPixels);
  // Neighbouring words differ by 13, and i >> 16 shifts each following block of 65,536 words, so a
  // copy from a wrong offset would not match.
  for (size_t i = 0; i < kPixels; ++i) in[i] = static_cast<unsigned short>(i * 13 + (i >> 16));
  cvHwPassthrough(in.data(), out.data());
  EXPECT_EQ(out, in);
}

TEST(CvHwColorGrey, PrimariesAndExtremes) {
  struct Case {
    unsigned short in, out;
    int grey;
  };
  // Each case holds the input word, the word every pixel must become and its grey level. The grey
  // is packed into all three fields: 250 gives 250 >> 3 = 31 twice and 250 >> 2 = 62, which is
  // 0xFFFE. Likewise 74 gives 9, 9 and 18, which is 0x4A52.
  const Case cases[] = {{0xFFFF, 0xFFFE, 250},
                        {0xF800, 0x4A52, 74},
                        {0x07C0, 0x18C7, 28},
                        {0x003F, 0x94A5, 148},
                        {0x0000, 0x0000, 0}};
  for (const Case& c : cases) {
    uint8_t b, g, r;
    regmap::pixel16::unpack(c.in, b, g, r);
    EXPECT_EQ(hls::lumaOf(b, g, r), c.grey) << std::hex << c.in;
    Frame in = uniformFrame(c.in), out(kPixels);
    cvHwColorGrey(in.data(), out.data());
    // Every pixel of the frame must hold the output word.
    EXPECT_EQ(std::count(out.begin(), out.end(), c.out), static_cast<long>(kPixels))
        << std::hex << c.in;
  }
}

// The shared fixtures: each frame shows one rule of the overlay.
class CvHwFastCornerCase : public testing::TestWithParam<fctest::OverlayCase> {};

TEST_P(CvHwFastCornerCase, GivesTheExpectedFrame) {
  Frame in = fctest::makeFrame(GetParam()), out(kPixels);
  cvHwFastCorner(in.data(), out.data());
  // frameDifferences returns an empty string when the two frames match.
  EXPECT_EQ(fctest::frameDifferences(out, fctest::expectedFrame(GetParam())), "");
}

// Each fixture's name becomes the test name, so the names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Rules, CvHwFastCornerCase, testing::ValuesIn(fctest::overlayCases()),
                         [](const testing::TestParamInfo<fctest::OverlayCase>& param) {
                           return std::string(param.param.name);
                         });

// The luma the threshold fixtures rely on.
TEST(OverlayFixtures, ThresholdWords_HaveTheirLuma) {
  // Against a luma of 100, the words of luma 80 and 120 lie 20 levels away, and those of 79 and
  // 121 lie 21 levels away.
  const std::pair<uint16_t, int> words[] = {{fctest::kLuma79, 79},
                                            {fctest::kLuma80, 80},
                                            {fctest::kLuma100, 100},
                                            {fctest::kLuma120, 120},
                                            {fctest::kLuma121, 121}};
  for (const auto& [word, luma] : words) {
    uint8_t b, g, r;
    regmap::pixel16::unpack(word, b, g, r);
    EXPECT_EQ(hls::lumaOf(b, g, r), luma) << std::hex << word;
  }
}

// Every word, laid out in order of luma so that neighbours differ by a level or two
// and no corner appears: 33,163 words come back unchanged, every other one step off
// in one or two of its fields, never in all three.
TEST(CvHwFastCorner, EveryWordAwayFromMarks_RoundTrip) {
  std::vector<uint16_t> words(65536);
  std::iota(words.begin(), words.end(), 0);
  std::vector<int> luma(65536);
  for (uint32_t w = 0; w < 65536; ++w) {
    uint8_t b, g, r;
    regmap::pixel16::unpack(static_cast<uint16_t>(w), b, g, r);
    luma[w] = hls::lumaOf(b, g, r);
  }
  // A stable sort keeps words of equal luma in numeric order, so the layout, and with it the
  // counts checked below, is the same on every run.
  std::stable_sort(words.begin(), words.end(),
                   [&](uint16_t a, uint16_t b) { return luma[a] < luma[b]; });
  Frame in(kPixels), out(kPixels);
  for (size_t i = 0; i < kPixels; ++i)
    in[i] = words[static_cast<size_t>(uint64_t{i} * words.size() / kPixels)];
  cvHwFastCorner(in.data(), out.data());

  std::vector<int> result(65536, -1);
  for (size_t i = 0; i < kPixels; ++i) {
    // A word may appear in many pixels, and all of them must come back as the same output word.
    ASSERT_TRUE(result[in[i]] == -1 || result[in[i]] == out[i]) << "word " << in[i];
    result[in[i]] = out[i];
  }
  int unchanged = 0;
  for (uint32_t w = 0; w < 65536; ++w) {
    ASSERT_NE(result[w], -1) << "word " << w << " missing from the frame";
    // The shift and mask of each field, the same layout as the unpacking above: five bits at 11,
    // five bits at 6 and six bits at 0.
    const int fields[3][2] = {{11, 0x1F}, {6, 0x1F}, {0, 0x3F}};
    int changed = 0;
    for (const auto& [shift, mask] : fields) {
      // Take 0x8410 to 0x83CF as an example. The field at 11 stays 16, while the fields at 6 and 0
      // each go from 16 to 15, so two fields step by one.
      const int step = ((result[w] >> shift) & mask) - ((static_cast<int>(w) >> shift) & mask);
      EXPECT_LE(std::abs(step), 1) << "word " << w;
      changed += step != 0;
    }
    EXPECT_LT(changed, 3) << "word " << w;
    unchanged += changed == 0;
  }
  EXPECT_EQ(unchanged, 33163);
  // Word 0x0001 loses its lowest green level and becomes 0x0000.
  EXPECT_EQ(result[0x0001], 0x0000);
  EXPECT_EQ(result[0x8410], 0x83CF);
}

}  // namespace
