// The monitor on the board's HDMI output: what it needs before it shows anything, and
// what it shows.
#include "emu/io/monitor.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "emu/board_builder.h"
#include "emu/io/hdmi_source.h"
#include "register_window.h"

namespace {

constexpr uint32_t kFrames[3] = {0x1F000000, 0x1F1C2000, 0x1F384000};
constexpr uint32_t k74MHz[6] = {0x41, 0x69A, 0, 0x20C4, 0xCFAFA401, 0x00A300FF};

class MonitorTest : public testing::Test {
 protected:
  MonitorTest()
      : board_(emu::BoardBuilder().no_input().build()),
        clock_(0x43C10000),
        vtc_(0x43C00000),
        vdma_(0x43000000) {}
  const emu::Monitor& monitor() const { return *board_->component<emu::Monitor>(); }

  void start_clock() const {
    for (uint32_t i = 0; i < 6; ++i) clock_.write(0x08 + 4 * i, k74MHz[i]);
    clock_.write(0x00, 1);
  }
  void start_timing(uint32_t width, uint32_t height) const {
    vtc_.write(0x000, 0x2);  // register updates on
    vtc_.write(0x060, width | height << 16);
    vtc_.write(0x070, 1650);
    vtc_.write(0x074, 750 | 750 << 16);
    vtc_.write(0x000, 0x2 | 0x4 | 0x03F7EF00);  // generator on, values from its registers
  }
  void start_scan_out(uint32_t frame, uint32_t line_bytes = 2560) const {
    vdma_.write(0x54, line_bytes);
    vdma_.write(0x58, 2560);
    for (uint32_t i = 0; i < 3; ++i) vdma_.write(0x5C + 4 * i, kFrames[i]);
    vdma_.write(0x28, frame);
    vdma_.write(0x00, 0x00010001);
    vdma_.write(0x50, 720);
  }
  void fill(int frame, uint16_t pixel) const {
    auto* p = static_cast<uint16_t*>(static_cast<void*>(board_->memory().ddr(kFrames[frame])));
    std::fill(p, p + 1280 * 720, pixel);
  }

  std::unique_ptr<emu::Board> board_;
  fctest::RegisterWindow clock_;
  fctest::RegisterWindow vtc_;
  fctest::RegisterWindow vdma_;
};

TEST_F(MonitorTest, ShowsNothingUntilClockTimingAndScanOutAreRight) {
  EXPECT_EQ(monitor().status(), "no signal: no pixel clock");
  start_clock();
  EXPECT_EQ(monitor().status(), "no signal: the timing generator is stopped");
  start_timing(1920, 1080);
  EXPECT_EQ(monitor().status(), "no signal: the timing generator's active video is not 1280x720");
  start_timing(1280, 720);
  EXPECT_EQ(monitor().status(), "no signal: the video DMA read channel is not scanning out");
  start_scan_out(0, 2048);
  EXPECT_EQ(monitor().status(), "no signal: the video DMA frame does not match the active video");
  EXPECT_TRUE(monitor().snapshot().empty());
  start_scan_out(1);
  EXPECT_EQ(monitor().status(), "1280x720 at 60.03 Hz, frame store 1");
  EXPECT_FALSE(monitor().snapshot().empty());
  clock_.write(0x00, 0);
  EXPECT_EQ(monitor().status(), "no signal: no pixel clock");
}

TEST_F(MonitorTest, ShowsTheParkedFrameUnpacked) {
  fill(0, 0xF800);  // red
  fill(1, 0x07C0);  // blue
  fill(2, 0x003F);  // green
  start_clock();
  start_timing(1280, 720);
  start_scan_out(1);
  cv::Mat shown = monitor().snapshot();
  ASSERT_EQ(shown.size(), cv::Size(1280, 720));
  ASSERT_EQ(shown.type(), CV_8UC3);
  EXPECT_EQ(cv::mean(shown), cv::Scalar(248, 0, 0));
  vdma_.write(0x28, 2);
  EXPECT_EQ(cv::mean(monitor().snapshot()), cv::Scalar(0, 252, 0));
  vdma_.write(0x28, 0);
  EXPECT_EQ(cv::mean(monitor().snapshot()), cv::Scalar(0, 0, 248));
}

TEST_F(MonitorTest, WritePng) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("fastcorner-monitor-" + std::to_string(::getpid()) + ".png"))
                               .string();
  EXPECT_FALSE(monitor().write_png(path));  // nothing shown
  EXPECT_FALSE(std::filesystem::exists(path));
  auto* p = static_cast<uint16_t*>(static_cast<void*>(board_->memory().ddr(kFrames[0])));
  for (int i = 0; i < 1280 * 720; ++i) p[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  start_clock();
  start_timing(1280, 720);
  start_scan_out(0);
  ASSERT_TRUE(monitor().write_png(path));
  const cv::Mat read_back = cv::imread(path, cv::IMREAD_COLOR);
  std::filesystem::remove(path);
  cv::Mat diff;
  cv::absdiff(read_back, monitor().snapshot(), diff);
  EXPECT_EQ(cv::countNonZero(diff.reshape(1)), 0);
  EXPECT_FALSE(monitor().write_png("/nonexistent-folder/display.png"));
}

// The monitor reads a frame while the source writes it, as on the board; the source's
// lock keeps each picture whole.
TEST(MonitorWithSource, SnapshotsWhileTheSourceRuns) {
  auto board = emu::BoardBuilder().build();
  fctest::RegisterWindow gpio(0x41210000);
  fctest::RegisterWindow clock(0x43C10000);
  fctest::RegisterWindow vtc(0x43C00000);
  fctest::RegisterWindow vdma(0x43000000);
  gpio.write(0x04, 0);
  gpio.write(0x0C, 1);
  gpio.write(0x00, 1);
  for (uint32_t i = 0; i < 6; ++i) clock.write(0x08 + 4 * i, k74MHz[i]);
  clock.write(0x00, 1);
  vtc.write(0x000, 0x2);
  vtc.write(0x060, 1280 | 720 << 16);
  vtc.write(0x000, 0x2 | 0x4 | 0x03F7EF00);
  for (uint32_t ch : {0x00u, 0x30u}) {
    const uint32_t frame_regs = ch == 0 ? 0x50 : 0xA0;
    vdma.write(frame_regs + 0x4, 2560);
    vdma.write(frame_regs + 0x8, 2560);
    vdma.write(frame_regs + 0xC, kFrames[0]);
    vdma.write(ch, 0x00010001);
    vdma.write(frame_regs, 720);
  }
  emu::HdmiSource& source = *board->component<emu::HdmiSource>();
  ASSERT_TRUE(source.wait_for_frames(1, std::chrono::seconds(10)));
  const emu::Monitor& monitor = *board->component<emu::Monitor>();
  for (int i = 0; i < 5; ++i) {
    const uint64_t sent = source.frames_sent();
    ASSERT_TRUE(source.wait_for_frames(sent + 1, std::chrono::seconds(10)));
    EXPECT_EQ(monitor.snapshot().size(), cv::Size(1280, 720));
  }
}

}  // namespace
