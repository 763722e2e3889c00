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

// Tests the HDMI monitor model by programming the board's clock, timing-controller and video DMA
// register windows the way the display does, then checking the monitor's status text and snapshot.
// Status names the first condition not yet met: pixel clock, generator running, 720p timing,
// scan-out, then frame geometry. The snapshot stays empty until all of them hold. Frame stores are
// 1280 × 720 16-bit pixels, so kFrames are spaced 0x1C2000 = 1843200 bytes apart.
constexpr uint32_t kFrames[3] = {0x1F000000, 0x1F1C2000, 0x1F384000};
// Six clock setting words that start_clock writes from offset 0x08 before it sets the enable at
// 0x00.
constexpr uint32_t k74MHz[6] = {0x41, 0x69A, 0, 0x20C4, 0xCFAFA401, 0x00A300FF};

struct Register {
  uint32_t offset;
  uint32_t value;
};
// The generator's timing for 1280 x 720 at 60 Hz, as the display programs it: active
// size, encoding, polarity, line and frame totals, horizontal and vertical sync.
constexpr Register k720p[] = {
    {0x060, 1280 | 720 << 16},
    {0x068, 0},
    {0x06C, 0x7F},
    {0x070, 1650},
    {0x074, 750 | 750 << 16},
    {0x078, 1390 | 1430 << 16},
    {0x080, 725 | 730 << 16},
};
// Control: register updates, generator on, every value but the field id polarity and
// the interlacing from its own registers.
constexpr uint32_t k720pControl = 0x2 | 0x4 | 0x03F7EF00;

// Turns register updates on first so each timing write takes effect as it lands. It then writes
// the whole 720p set, with only the register at change.offset replaced, and writes control last so
// the generator starts on complete timing. The default change is k720p[0] itself, so a call with
// no arguments programs plain 720p.
void program_timing(const fctest::RegisterWindow& vtc, const Register& change = k720p[0],
                    uint32_t control = k720pControl) {
  vtc.write(0x000, 0x2);  // register updates on
  for (const Register& r : k720p)
    vtc.write(r.offset, r.offset == change.offset ? change.value : r.value);
  vtc.write(0x000, control);
}

class MonitorTest : public testing::Test {
 protected:
  MonitorTest()
      : board_(emu::BoardBuilder().no_input().build()),
        clock_(0x43C10000),
        vtc_(0x43C00000),
        vdma_(0x43000000) {}
  // Dereferences the board's Monitor component without a check, so the board must carry one.
  const emu::Monitor& monitor() const { return *board_->component<emu::Monitor>(); }

  void start_clock() const {
    for (uint32_t i = 0; i < 6; ++i) clock_.write(0x08 + 4 * i, k74MHz[i]);
    // The enable comes after all six settings.
    clock_.write(0x00, 1);
  }
  void start_timing(uint32_t width, uint32_t height) const {
    // Only the active size differs from the 720p set, so a 1920 × 1080 call fails on that register
    // alone.
    program_timing(vtc_, {0x060, width | height << 16});
  }
  // Writes bytes per line, a 2560-byte stride, the three stores and the parked frame, then control
  // 0x00010001 (run, not circular), so the channel stays on that frame. The 720-line count goes
  // last because writing it starts the transfer. With line_bytes 2048 a line is 1024 pixels and no
  // longer matches the 1280-pixel active video.
  void start_scan_out(uint32_t frame, uint32_t line_bytes = 2560) const {
    vdma_.write(0x54, line_bytes);
    vdma_.write(0x58, 2560);
    for (uint32_t i = 0; i < 3; ++i) vdma_.write(0x5C + 4 * i, kFrames[i]);
    vdma_.write(0x28, frame);
    vdma_.write(0x00, 0x00010001);
    vdma_.write(0x50, 720);
  }
  // Treats the DDR bytes at a frame store as 16-bit pixels and sets all 921600 of them.
  void fill(int frame, uint16_t pixel) const {
    auto* p = static_cast<uint16_t*>(static_cast<void*>(board_->memory().ddr(kFrames[frame])));
    std::fill(p, p + 1280 * 720, pixel);
  }

  std::unique_ptr<emu::Board> board_;
  fctest::RegisterWindow clock_;
  fctest::RegisterWindow vtc_;
  fctest::RegisterWindow vdma_;
};

// Each step fixes the condition the previous status named, which pins down the order of the
// monitor's checks.
TEST_F(MonitorTest, ShowsNothingUntilClockTimingAndScanOutAreRight) {
  EXPECT_EQ(monitor().status(), "no signal: no pixel clock");
  start_clock();
  EXPECT_EQ(monitor().status(), "no signal: the timing generator is stopped");
  // This also starts the generator, so the next check reached is the active size.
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
  // Stopping the clock brings back the first failure, whatever else is still programmed.
  clock_.write(0x00, 0);
  EXPECT_EQ(monitor().status(), "no signal: no pixel clock");
}

// Any timing but the one the display programs for 720p is no signal, with the reason.
TEST_F(MonitorTest, TimingOtherThan720p_NoSignal) {
  // Each case gives the one timing register to change, the control word to write and the exact
  // status expected.
  struct Case {
    Register change;
    uint32_t control;
    const char* status;
  };
  const Case cases[] = {
      {{0x078, 1391 | 1430 << 16},
       k720pControl,
       "no signal: the line has its sync at pixels 1391 to 1430 of 1650, not 1390 to 1430 of "
       "1650"},
      {{0x078, 1390 | 1470 << 16},
       k720pControl,
       "no signal: the line has its sync at pixels 1390 to 1470 of 1650, not 1390 to 1430 of "
       "1650"},
      {{0x070, 1649},
       k720pControl,
       "no signal: the line has its sync at pixels 1390 to 1430 of 1649, not 1390 to 1430 of "
       "1650"},
      {{0x080, 724 | 730 << 16},
       k720pControl,
       "no signal: the frame has its sync at lines 724 to 730 of 750, not 725 to 730 of 750"},
      {{0x080, 725 | 731 << 16},
       k720pControl,
       "no signal: the frame has its sync at lines 725 to 731 of 750, not 725 to 730 of 750"},
      {{0x074, 751 | 751 << 16},
       k720pControl,
       "no signal: the frame has its sync at lines 725 to 730 of 751, not 725 to 730 of 750"},
      {{0x06C, 0x77},
       k720pControl,
       "no signal: the horizontal sync is active-low, not active-high"},
      {{0x06C, 0x7B}, k720pControl, "no signal: the vertical sync is active-low, not active-high"},
      {{0x06C, 0x7D},
       k720pControl,
       "no signal: the horizontal blank is active-low, not active-high"},
      {{0x06C, 0x6F}, k720pControl, "no signal: the active video is active-low, not active-high"},
      {{0x068, 0x40}, k720pControl | 0x1000, "no signal: the video is interlaced, not progressive"},
      {{0x060, 1280 | 720 << 16},
       k720pControl & ~0x400u,
       "no signal: the timing generator takes its horizontal sync from the detector"},
      {{0x060, 1280 | 720 << 16},
       k720pControl & ~0x2000u,
       "no signal: the timing generator takes its active size from the detector"},
      {{0x060, 1280 | 720 << 16},
       k720pControl & ~0x00800000u,
       "no signal: the timing generator takes its vertical sync polarity from the detector"},
      // Interlacing taken from the detector: progressive, whatever the encoding says.
      {{0x068, 0x40}, k720pControl, "1280x720 at 60.03 Hz, frame store 0"},
      {{0x06C, 0x1F}, k720pControl, "1280x720 at 60.03 Hz, frame store 0"},  // chroma, field id
  };
  // Clock and scan-out are up first, so only the timing can fail.
  start_clock();
  start_scan_out(0);
  for (const Case& c : cases) {
    // Every case reprograms the full set, so no change carries into the next case.
    program_timing(vtc_, c.change, c.control);
    EXPECT_EQ(monitor().status(), c.status) << std::hex << c.change.offset << " " << c.control;
  }
  program_timing(vtc_);
  EXPECT_EQ(monitor().status(), "1280x720 at 60.03 Hz, frame store 0");
}

TEST_F(MonitorTest, PixelClockFarFrom74MHz_NoSignal) {
  // D 1, M 10, O 8: 25 MHz.
  const uint32_t k25MHz[6] = {0x104, 0x145, 0, 0x1041, 0x3E8FA401, 0x004B00E7};
  for (uint32_t i = 0; i < 6; ++i) clock_.write(0x08 + 4 * i, k25MHz[i]);
  clock_.write(0x00, 1);
  program_timing(vtc_);
  start_scan_out(0);
  // With 25 MHz and the 1650 × 750 totals the rate is 25,000,000 / 1,237,500 ≈ 20.20 Hz, the only
  // condition that fails.
  EXPECT_EQ(monitor().status(), "no signal: the refresh rate is 20.20 Hz, not 60 Hz");
  EXPECT_TRUE(monitor().snapshot().empty());
}

// Each store holds one solid colour, so a snapshot's mean shows which store is displayed. The
// five-bit fields unpack to 31 × 8 = 248 and the six-bit field to 63 × 4 = 252, with the low bits
// left zero.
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
  // Rewriting the park register switches the shown store without restarting the channel.
  vdma_.write(0x28, 2);
  EXPECT_EQ(cv::mean(monitor().snapshot()), cv::Scalar(0, 252, 0));
  vdma_.write(0x28, 0);
  EXPECT_EQ(cv::mean(monitor().snapshot()), cv::Scalar(0, 0, 248));
}

TEST_F(MonitorTest, WritePng) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("fastcorner-monitor-" + std::to_string(::getpid()) + ".png"))
                               .string();
  // With no signal the write fails and leaves no file.
  EXPECT_FALSE(monitor().write_png(path));  // nothing shown
  EXPECT_FALSE(std::filesystem::exists(path));
  auto* p = static_cast<uint16_t*>(static_cast<void*>(board_->memory().ddr(kFrames[0])));
  // A varied pattern, so the round trip checks real pixel values and not one flat colour.
  for (int i = 0; i < 1280 * 720; ++i) p[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  start_clock();
  start_timing(1280, 720);
  start_scan_out(0);
  ASSERT_TRUE(monitor().write_png(path));
  const cv::Mat read_back = cv::imread(path, cv::IMREAD_COLOR);
  std::filesystem::remove(path);
  cv::Mat diff;
  cv::absdiff(read_back, monitor().snapshot(), diff);
  // countNonZero takes a single-channel Mat, hence the reshape; any differing byte fails.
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
  program_timing(vtc, {0x060, 1280 | 720 << 16});
  // Programs the read channel (control 0x00, frames 0x50) and the write channel (0x30, 0xA0)
  // parked on store 0, with the line count last because it starts each channel.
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
  // Each snapshot is taken while the source keeps sending, and it must still be a whole picture.
  for (int i = 0; i < 5; ++i) {
    const uint64_t sent = source.frames_sent();
    ASSERT_TRUE(source.wait_for_frames(sent + 1, std::chrono::seconds(10)));
    EXPECT_EQ(monitor.snapshot().size(), cv::Size(1280, 720));
  }
}

}  // namespace
