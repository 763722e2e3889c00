// The fabric against the hardware function built for the processor, word for word:
// per input word (luma and round trip), on every sample picture and on random
// frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "emu/fabric/colour_tables.h"
#include "emu/fabric/fast_corner_overlay.h"
#include "hls/cvt_color.h"
#include "my_ocv_hw.h"
#include "pixel/frame_picture.h"
#include "regmap/pixel16.h"
#include "support/overlay_cases.h"
#include "support/slow_build.h"
#include "support/test_data.h"

namespace {

using Frame = std::vector<unsigned short>;
constexpr size_t kPixels = pixel::kFramePixels;

void expectFabricEqualsReference(Frame in) {
  Frame reference(kPixels), fabricOut(kPixels);
  cvHwFastCorner(in.data(), reference.data());
  fabric::fast_corner_overlay(in.data(), fabricOut.data());
  EXPECT_EQ(fctest::frameDifferences(fabricOut, reference), "");
}

TEST(FabricGolden, EveryWord_SameLumaAsTheReference) {
  for (uint32_t w = 0; w < 65536; ++w) {
    uint8_t b, g, r;
    regmap::pixel16::unpack(static_cast<uint16_t>(w), b, g, r);
    ASSERT_EQ(fabric::luma_of_word(static_cast<uint16_t>(w)), hls::lumaOf(b, g, r)) << w;
  }
}

// The round trip of every word through the reference's own packers and
// conversions, word by word.
TEST(FabricGolden, EveryWord_SameRoundTripAsTheReference) {
  for (uint32_t w = 0; w < 65536; ++w) {
    hls::Scalar<3, unsigned char> bgr;
    regmap::pixel16::unpack(static_cast<uint16_t>(w), bgr.val[0], bgr.val[1], bgr.val[2]);
    const auto back = hls::yCrCbToBgr(hls::bgrToYCrCb(bgr));
    ASSERT_EQ(fabric::round_trip_word(static_cast<uint16_t>(w)),
              regmap::pixel16::pack(back.val[0], back.val[1], back.val[2]))
        << w;
  }
}

TEST(FabricGolden, RandomFrames) {
  std::mt19937 random(1);
  Frame noise(kPixels);
  for (auto& w : noise) w = static_cast<unsigned short>(random());
  expectFabricEqualsReference(noise);
  // Few levels: many corners side by side with equal scores.
  const unsigned short levels[] = {0x0000, 0x4208, 0x8410, 0xFFFF};
  Frame steps(kPixels);
  for (auto& w : steps) w = levels[random() % 4];
  expectFabricEqualsReference(steps);
  // Sparse bright dots on a dark ground, some of them touching.
  Frame dots(kPixels, 0x1082);
  for (int i = 0; i < 20000; ++i) dots[random() % kPixels] = 0xFFFF;
  expectFabricEqualsReference(dots);
}

// Every sample picture in the release build. Under the sanitizers, whose builds run
// the reference several times slower, a few pictures of different kinds: the
// arithmetic is the same, the memory accesses are what they check. Under user-mode
// emulation (the armhf build), which runs it many times slower again, the same few:
// they take the NEON kernels over photographs, flat areas and sharp edges alike.
std::vector<std::string> goldenPictures() {
  if (fctest::kSlowBuild)
    return {fctest::sample("board.jpg"), fctest::sample("building.jpg"),
            fctest::sample("chessboard.png"), fctest::sample("gradient.png")};
  return fctest::sample_pictures();
}

// The pictures are spread over a few shards, so that each test process reads and
// compares a handful and the shards run side by side.
constexpr int kShards = 8;

class FabricGoldenPictures : public testing::TestWithParam<int> {};

TEST_P(FabricGoldenPictures, SameFrameAsTheReference) {
  const std::vector<std::string> pictures = goldenPictures();
  for (size_t i = GetParam(); i < pictures.size(); i += kShards) {
    SCOPED_TRACE(pictures[i]);
    Frame in;
    ASSERT_TRUE(pixel::loadFrame(pictures[i], in));
    expectFabricEqualsReference(in);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, FabricGoldenPictures, testing::Range(0, kShards));

}  // namespace
