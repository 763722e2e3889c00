// The accelerator's computation between two buffers of DDR, wherever they lie.
#include "emu/devices/corner_accelerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emu/fabric/fast_corner_overlay.h"
#include "pixel/frame_picture.h"
#include "support/test_data.h"

namespace {

constexpr size_t kBytes = emu::CornerAccelerator::kFrameBytes;

// Input bytes at `in_at` and output bytes at `out_at` of one arena; the output must
// be the fabric's overlay of the input as it was before the run.
struct Placement {
  const char* what;
  size_t in_at;
  size_t out_at;
};

TEST(CornerAccelerator, AnyPlacement_GivesTheOverlayOfTheInputAsItWas) {
  std::vector<uint16_t> picture;
  ASSERT_TRUE(pixel::loadFrame(fctest::sample("home.jpg"), picture));
  std::vector<uint16_t> expected(kBytes / 2);
  fabric::fast_corner_overlay(picture.data(), expected.data());

  const Placement placements[] = {
      {"apart", 0, kBytes},
      {"in place", 0, 0},
      {"input at an odd address", 1, kBytes + 2},
      {"output at an odd address", 0, kBytes + 1},
      {"output a row behind the input", 2560, 0},
      {"output a row ahead of the input", 0, 2560},
  };
  emu::CornerAccelerator accelerator;
  std::vector<uint8_t> arena(3 * kBytes);
  for (const Placement& p : placements) {
    std::memcpy(arena.data() + p.in_at, picture.data(), kBytes);
    accelerator.run(arena.data() + p.in_at, arena.data() + p.out_at);
    EXPECT_EQ(std::memcmp(arena.data() + p.out_at, expected.data(), kBytes), 0) << p.what;
  }
}

}  // namespace
