// The fabric's corner overlay: the rules of the overlay on small fixtures, frames of
// other sizes, output over input, bands of a frame, and a frame in emulated DDR as
// the accelerator sees it.
#include "emu/fabric/fast_corner_overlay.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emu/board_builder.h"
#include "emu/fabric/colour_tables.h"
#include "pixel/frame_picture.h"
#include "platform/platform.h"
#include "support/overlay_cases.h"
#include "support/test_data.h"

namespace {

using Frame = std::vector<uint16_t>;
constexpr size_t kPixels = pixel::kFramePixels;

class FabricOverlayCase : public testing::TestWithParam<fctest::OverlayCase> {};

TEST_P(FabricOverlayCase, GivesTheExpectedFrame) {
  const Frame in = fctest::makeFrame(GetParam());
  Frame out(kPixels);
  const int corners = fabric::fast_corner_overlay(in.data(), out.data());
  EXPECT_EQ(fctest::frameDifferences(out, fctest::expectedFrame(GetParam())), "");
  EXPECT_EQ(corners, static_cast<int>(GetParam().corners.size()));
}

INSTANTIATE_TEST_SUITE_P(Rules, FabricOverlayCase, testing::ValuesIn(fctest::overlayCases()),
                         [](const testing::TestParamInfo<fctest::OverlayCase>& param) {
                           return std::string(param.param.name);
                         });

Frame pictureFrame(const char* name) {
  Frame frame;
  EXPECT_TRUE(pixel::loadFrame(fctest::sample(name), frame)) << name;
  return frame;
}

TEST(FabricOverlay, OutputOverInput_SameFrame) {
  Frame frame = pictureFrame("building.jpg");
  Frame apart(kPixels);
  const int corners = fabric::fast_corner_overlay(frame.data(), apart.data());
  EXPECT_EQ(fabric::fast_corner_overlay(frame.data(), frame.data()), corners);
  EXPECT_EQ(fctest::frameDifferences(frame, apart), "");
}

// Frames of other sizes follow the same rules; below 7 rows or columns nothing can
// be a corner and every word only makes the round trip.
TEST(FabricOverlay, OtherSizes) {
  const fabric::ColourTables& t = fabric::colour_tables();
  struct Size {
    int rows, cols;
  };
  for (const Size s : {Size{1, 1}, Size{6, 40}, Size{40, 6}, Size{7, 7}, Size{9, 45}}) {
    Frame in(static_cast<size_t>(s.rows) * s.cols);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint16_t>(i * 7919u);
    Frame out(in.size());
    fabric::fast_corner_overlay(in.data(), out.data(), s.rows, s.cols);
    if (s.rows < 7 || s.cols < 7) {
      for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], t.pass[in[i]]) << i;
    }
  }
  // Wider than columns can be numbered: refused, nothing written.
  Frame wide(fabric::kMaxCols + 1, 0xFFFF), wideOut(wide.size(), 0x1234);
  EXPECT_EQ(fabric::fast_corner_overlay(wide.data(), wideOut.data(), 1, fabric::kMaxCols + 1), -1);
  EXPECT_EQ(wideOut, Frame(wide.size(), 0x1234));

  // A white pixel in the middle of a small black frame.
  constexpr int rows = 9, cols = 45;
  Frame in(rows * cols, 0), out(rows * cols);
  in[4 * cols + 20] = 0xFFFF;
  EXPECT_EQ(fabric::fast_corner_overlay(in.data(), out.data(), rows, cols), 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const bool square = r >= 3 && r <= 5 && c >= 19 && c <= 21;
      EXPECT_EQ(out[r * cols + c], square ? fabric::kMarkWord : 0) << r << "," << c;
    }
}

// Bands computed one by one make the whole frame, including squares of corners
// next to a band's edge.
TEST(FabricOverlay, BandsMakeTheWholeFrame) {
  const Frame in = pictureFrame("board.jpg");
  Frame whole(kPixels), banded(kPixels, 0xAAAA);
  const int corners = fabric::fast_corner_overlay(in.data(), whole.data());
  int sum = 0;
  for (int r0 = 0; r0 < 720; r0 += 97)
    sum += fabric::fast_corner_overlay_rows(in.data(), banded.data(), 720, 1280, r0, r0 + 97);
  EXPECT_EQ(sum, corners);
  EXPECT_EQ(fctest::frameDifferences(banded, whole), "");
}

// As the accelerator will: the product writes frame 0 through its /dev/mem mapping,
// the fabric reads and writes emulated DDR directly, the product reads frame 1.
TEST(FabricOverlay, FramesInEmulatedDdr) {
  constexpr uint32_t kFrame0 = 0x10000000, kFrame1 = kFrame0 + 0x200000;
  constexpr size_t kBytes = kPixels * sizeof(uint16_t);
  auto board = emu::BoardBuilder().build();
  const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
  ASSERT_GE(fd, 0);
  void* f0 = platform::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, kFrame0);
  void* f1 = platform::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, kFrame1);
  platform::close(fd);
  ASSERT_NE(f0, MAP_FAILED);
  ASSERT_NE(f1, MAP_FAILED);

  const Frame in = pictureFrame("building.jpg");
  std::memcpy(f0, in.data(), kBytes);
  const auto* ddrIn =
      static_cast<const uint16_t*>(static_cast<void*>(board->memory().ddr(kFrame0)));
  auto* ddrOut = static_cast<uint16_t*>(static_cast<void*>(board->memory().ddr(kFrame1)));
  const int corners = fabric::fast_corner_overlay(ddrIn, ddrOut);

  Frame expected(kPixels), seen(kPixels);
  EXPECT_EQ(fabric::fast_corner_overlay(in.data(), expected.data()), corners);
  std::memcpy(seen.data(), f1, kBytes);
  EXPECT_EQ(fctest::frameDifferences(seen, expected), "");
  platform::munmap(f0, kBytes);
  platform::munmap(f1, kBytes);
}

}  // namespace
