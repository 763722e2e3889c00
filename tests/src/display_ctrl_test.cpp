// The display controller on an emulated board, seen through its registers, its output
// and the monitor.
#include "display_ctrl.h"

#include <cstring>
#include <functional>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "support/wait_until.h"
#include "video_rig.h"
#include "xstatus.h"

namespace {

using fctest::kClockPhys;
using fctest::kVdmaPhys;
using fctest::kVtcPhys;
using fctest::VideoRig;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Fixture over one emulated board and a zero-initialised controller. The helpers below run the
// controller's calls against this board, and out_ keeps only what the latest quiet() call printed.
class Display : public testing::Test {
 protected:
  // An empty builder gives the plain board; DisplayWithDmaErrors passes one whose video DMA
  // reports error bits.
  explicit Display(emu::BoardBuilder builder = {}) : rig_(std::move(builder)) {}

  int initialize() {
    // Passes timing controller id 0, the mapped register windows, the rig's frame stores and a
    // stride of 2560 bytes, which is 1280 pixels of two bytes each.
    return DisplayInitialize(&disp_, &rig_.vdma, 0, rig_.base(kVtcPhys), rig_.base(kClockPhys),
                             rig_.frames, 2560);
  }
  // Runs an operation; its status, with what it printed in out_.
  int quiet(const std::function<int()>& operation) {
    // Capture starts before the call and GetCapturedStdout ends it, so each quiet() call records
    // only its own output; an operation that prints nothing leaves out_ empty.
    CaptureStdout();
    const int status = operation();
    out_ = GetCapturedStdout();
    return status;
  }
  int start() {
    return quiet([this] { return DisplayStart(&disp_); });
  }
  int stop() {
    return quiet([this] { return DisplayStop(&disp_); });
  }
  // State of the video DMA's read channel, the one whose scan address the tests compare with the
  // rig's frame stores.
  emu::Vdma::Scan scan() const { return rig_.vdma_model().scan(emu::Vdma::Channel::Read); }

  VideoRig rig_;
  DisplayController disp_{};
  std::string out_;
};

TEST_F(Display, Initialize_StartsTheClockAndResetsTheTimingController) {
  // Set to values initialisation would not leave, so the expectations below show that it puts them
  // back.
  disp_.state = DISPLAY_RUNNING;  // as an earlier use left it: initialisation resets it
  disp_.currentFrame = 2;
  EXPECT_EQ(quiet([this] { return initialize(); }), 0);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(disp_.state, DISPLAY_STOPPED);
  EXPECT_EQ(disp_.currentFrame, 0);
  EXPECT_STREQ(disp_.mode.label, "1280x720@60Hz");
  EXPECT_EQ(disp_.mode.freqMHz, 74.25);
  // 74.25 MHz cannot be reached exactly: the clock search settles on 520/7, about 74.2857 MHz, and
  // the clock model reports that same rate.
  EXPECT_DOUBLE_EQ(disp_.pixelFreqMHz, 520.0 / 7.0);
  EXPECT_DOUBLE_EQ(rig_.clock_model().pixel_mhz(), 520.0 / 7.0);
  EXPECT_EQ(disp_.vdmaPtr, &rig_.vdma);
  EXPECT_EQ(disp_.readSetup.circular, 1);
  // Neither the generator's timing nor the video DMA is touched.
  for (const auto& [address, value] : rig_.writes()) {
    // Writes may only go to the clock generator's window, from 0x43C10000 upward, or to the timing
    // controller's register at 0x43C00000, which may only receive a word with bit 31 alone set.
    EXPECT_TRUE(address >= 0x43C10000 || address == 0x43C00000) << std::hex << address;
    if (address == 0x43C00000) {
      EXPECT_EQ(value, 0x80000000u);
    }
  }
  // The monitor sees no picture until a start enables the timing generator.
  EXPECT_EQ(rig_.monitor().status(), "no signal: the timing generator is stopped");
}

// No timing controller, or a register window the application could not map.
TEST_F(Display, Initialize_MissingDevice_Returns1Silently) {
  struct Case {
    const char* what;
    uint16_t vtc_id;
    bool vtc_mapped, clock_mapped;
  };
  // The first case names a device id the board does not have; the other two pass 0 as the base of
  // the window left unmapped.
  for (const Case& c : {Case{"no timing controller 7", 7, true, true},
                        Case{"timing controller unmapped", 0, false, true},
                        Case{"clock generator unmapped", 0, true, false}}) {
    // Set to running before each case, so every failure is seen to leave the controller stopped.
    disp_.state = DISPLAY_RUNNING;  // the initialisation stops the controller first
    EXPECT_EQ(quiet([&] {
                return DisplayInitialize(
                    &disp_, &rig_.vdma, c.vtc_id, c.vtc_mapped ? rig_.base(kVtcPhys) : 0,
                    c.clock_mapped ? rig_.base(kClockPhys) : 0, rig_.frames, 2560);
              }),
              XST_FAILURE)
        << c.what;
    EXPECT_EQ(out_, "") << c.what;
    EXPECT_EQ(disp_.state, DISPLAY_STOPPED) << c.what;
  }
  // The last case left the clock generator unmapped, so a start fails right after printing its
  // entry message.
  EXPECT_EQ(start(), XST_FAILURE);  // still no clock generator: nothing is touched
  EXPECT_EQ(out_, "display start entered\n\r");
}

TEST_F(Display, Start_ScansOutCurrentFrameAt60Hz) {
  ASSERT_EQ(initialize(), 0);
  rig_.board->log().clear();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(out_, "display start entered\n\r");
  EXPECT_EQ(disp_.state, DISPLAY_RUNNING);
  const emu::Vdma::Scan s = scan();
  // Active and parked: the read channel keeps scanning the first frame store, matching
  // currentFrame 0 after initialisation.
  EXPECT_TRUE(s.active && s.parked);
  EXPECT_EQ(s.lines, 720u);
  EXPECT_EQ(s.line_bytes, 2560u);
  EXPECT_EQ(s.stride, 2560u);
  EXPECT_EQ(s.address, rig_.frames[0]);
  // The three frame-store address registers sit at VDMA offsets 0x5C, 0x60 and 0x64 and hold the
  // rig's frames in order.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig_.reg(kVdmaPhys, 0x5C + 4 * i), rig_.frames[i]);
  // The low five bits of VDMA register 0x28 hold 0, the same as currentFrame after initialisation.
  EXPECT_EQ(rig_.reg(kVdmaPhys, 0x28) & 0x1F, 0u);
  const emu::TimingController::Output out = rig_.timing_model().output();
  // 1650 = 1280 + 110 + 40 + 220 pixels per line, and 750 = 720 + 5 + 5 + 20 lines per frame.
  EXPECT_EQ(out.h_total, 1650u);
  EXPECT_EQ(out.v_total, 750u);
  EXPECT_EQ(rig_.reg(kVtcPhys, 0x06C), 0x7Fu);
  // Each field in its place: 1280 active pixels, a front porch of 110, a sync of 40
  // and a back porch of 220; 720 active lines, then 5, 5 and 20, in both fields.
  EXPECT_EQ(rig_.reg(kVtcPhys, 0x060), 1280u | 720u << 16);   // active size
  EXPECT_EQ(rig_.reg(kVtcPhys, 0x070), 1650u);                // pixels per line
  EXPECT_EQ(rig_.reg(kVtcPhys, 0x074), 750u | 750u << 16);    // lines per field
  // Horizontal sync starts after the active part and front porch, 1280 + 110 = 1390, and ends 40
  // pixels later at 1430. Vertical sync runs from 720 + 5 = 725 to 725 + 5 = 730.
  EXPECT_EQ(rig_.reg(kVtcPhys, 0x078), 1390u | 1430u << 16);  // horizontal sync
  EXPECT_EQ(rig_.reg(kVtcPhys, 0x080), 725u | 730u << 16);    // vertical sync, field 0
  EXPECT_EQ(rig_.reg(kVtcPhys, 0x08C), 725u | 730u << 16);    // vertical sync, field 1
  // Every source from the generator's own registers but the field-id polarity: bits
  // 8 to 11, 13 to 18 and 20 to 25 set, 19 clear.
  const uint32_t control = rig_.reg(kVtcPhys, 0x000);
  EXPECT_EQ(control & 0x03F7EF00u, 0x03F7EF00u) << std::hex << control;
  EXPECT_EQ(control & 1u << 19, 0u) << std::hex << control;
  // 60.03 Hz follows from the achieved clock: 74 285 714 Hz / (1650 × 750) ≈ 60.029.
  EXPECT_EQ(rig_.monitor().status(), "1280x720 at 60.03 Hz, frame store 0");
  // The clock was stopped and started again with the new words.
  const auto w = rig_.writes();
  std::vector<uint32_t> clock_control;
  // Offset 0 of the clock window is the control word that ClkStop sets to 0 and ClkStart to 1. The
  // recorded sequence must therefore be exactly one stop followed by one start.
  for (const auto& [address, value] : w)
    if (address == 0x43C10000) clock_control.push_back(value);
  EXPECT_EQ(clock_control, (std::vector<uint32_t>{0, 1}));
}

// A start while running only prints its entry message, with no register read or write after the
// log was cleared.
TEST_F(Display, SecondStart_PrintsAgainAndTouchesNothing) {
  ASSERT_EQ(initialize(), 0);
  ASSERT_EQ(start(), 0);
  rig_.board->log().clear();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(out_, "display start entered\n\r");
  EXPECT_EQ(rig_.register_accesses(), 0u);
}

TEST_F(Display, StopStartCycles) {
  ASSERT_EQ(initialize(), 0);
  rig_.board->log().clear();
  EXPECT_EQ(stop(), 0);  // stopped already: no hardware access
  EXPECT_EQ(rig_.register_accesses(), 0u);
  // Three rounds show that a stop leaves the board in a state a later start can use again.
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(scan().active);
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(disp_.state, DISPLAY_STOPPED);
    EXPECT_FALSE(scan().active);
    EXPECT_EQ(rig_.reg(kVtcPhys, 0x000) & 0x4, 0u);  // generator disabled
    EXPECT_EQ(rig_.monitor().status(), "no signal: the timing generator is stopped");
    EXPECT_GT(rig_.clock_model().pixel_mhz(), 0.0);  // the pixel clock keeps running
  }
}

TEST_F(Display, ChangeFrame_StoppedTakesEffectAtStart_RunningAtOnce) {
  ASSERT_EQ(initialize(), 0);
  rig_.board->log().clear();
  // While stopped, changing frames only records the index; the start below then parks the channel
  // on it.
  EXPECT_EQ(DisplayChangeFrame(&disp_, 1), 0);
  EXPECT_EQ(disp_.currentFrame, 1);
  EXPECT_EQ(rig_.register_accesses(), 0u);
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(scan().frame, 1u);
  EXPECT_EQ(scan().address, rig_.frames[1]);

  // With every byte 0xFF, each two-byte pixel is all ones. The monitor shows this as 248, 252,
  // 248: five bits of blue and red and six of green, each placed at the top of its byte.
  std::memset(rig_.frame(2), 0xFF, 1280 * 720 * 2);
  EXPECT_EQ(DisplayChangeFrame(&disp_, 2), 0);
  // While running, the change takes effect at once: the scan address moves to frame 2 with no
  // restart.
  EXPECT_EQ(scan().address, rig_.frames[2]);
  const cv::Mat shown = rig_.monitor().snapshot();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.at<cv::Vec3b>(719, 1279), cv::Vec3b(248, 252, 248));
  EXPECT_EQ(DisplayChangeFrame(&disp_, 0), 0);
  // Frame 0, which the test never wrote, is expected to show black at the same corner pixel.
  EXPECT_EQ(rig_.monitor().snapshot().at<cv::Vec3b>(719, 1279), cv::Vec3b(0, 0, 0));
}

TEST_F(Display, SetMode_StoppedCopiesWithoutHardware_RunningStopsFirst) {
  ASSERT_EQ(initialize(), 0);
  VideoMode other = VMODE_1280x720;
  std::strcpy(other.label, "other");
  // The clock search reaches 40 MHz exactly, so the rate seen after start shows the stored mode
  // was used.
  other.freqMHz = 40.0;
  rig_.board->log().clear();
  EXPECT_EQ(DisplaySetMode(&disp_, &other), 0);
  EXPECT_STREQ(disp_.mode.label, "other");
  EXPECT_EQ(rig_.register_accesses(), 0u);

  ASSERT_EQ(start(), 0);
  EXPECT_DOUBLE_EQ(rig_.clock_model().pixel_mhz(), 40.0);
  // Setting a mode while running silently stops the display first and does not start it again.
  EXPECT_EQ(quiet([this] { return DisplaySetMode(&disp_, &VMODE_1280x720); }), 0);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(disp_.state, DISPLAY_STOPPED);
  EXPECT_FALSE(scan().active);
  EXPECT_STREQ(disp_.mode.label, "1280x720@60Hz");
}

class DisplayWithDmaErrors : public Display {
 protected:
  // vdma_error_bits makes the read channel report errors, so each stop meets them.
  DisplayWithDmaErrors() : Display(emu::BoardBuilder().vdma_error_bits()) {}
};

TEST_F(DisplayWithDmaErrors, Stop_ClearsErrorsAndReturns9_ThenStartsAgain) {
  ASSERT_EQ(initialize(), 0);
  ASSERT_EQ(start(), 0);
  // The stop reports XST_DMA_ERROR after clearing the errors, yet still marks the controller
  // stopped.
  EXPECT_EQ(stop(), XST_DMA_ERROR);
  EXPECT_EQ(out_, "Clearing DMA errors...\r\n");
  EXPECT_EQ(disp_.state, DISPLAY_STOPPED);
  // Bits 4 to 11 of VDMA register 0x04 are all clear once the errors are cleared.
  EXPECT_EQ(rig_.reg(kVdmaPhys, 0x04) & 0xFF0, 0u);

  rig_.board->log().clear();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(disp_.state, DISPLAY_RUNNING);
  bool line_count_written = false;
  for (const auto& [address, value] : rig_.writes())
    line_count_written |= address == 0x43000050 && value == 720;
  EXPECT_TRUE(line_count_written);
}

TEST_F(DisplayWithDmaErrors, SetMode_Running_CannotStopCleanly_Returns1) {
  ASSERT_EQ(initialize(), 0);
  ASSERT_EQ(start(), 0);
  VideoMode other = VMODE_1280x720;
  other.freqMHz = 40.0;
  // The stop inside the mode change fails with status 9, so the change gives up. It returns
  // XST_FAILURE and keeps the old mode, but leaves the display stopped.
  EXPECT_EQ(quiet([&] { return DisplaySetMode(&disp_, &other); }), XST_FAILURE);
  EXPECT_EQ(out_, "Clearing DMA errors...\r\nCannot change mode, unable to stop display 9\r\n");
  EXPECT_EQ(disp_.mode.freqMHz, 74.25);
  EXPECT_EQ(disp_.state, DISPLAY_STOPPED);
}

// Each failure of a start, with its message; the display stays stopped.
TEST(DisplayFailures, Start_MessagesAndStatus) {
  struct Case {
    const char* what;
    emu::BoardBuilder board;
    // Applied after a successful initialisation, to break one input of the start that follows.
    std::function<void(DisplayController&)> spoil;
    const char* message;
  };
  // 500 MHz leaves the clock search with no encodable parameters, as the dynclk tests show, so the
  // start fails at the clock step.
  const Case cases[] = {
      {"clock out of range",
       {},
       [](DisplayController& d) { d.mode.freqMHz = 500.0; },
       "Error calculating CLK register values\n\r"},
      {"no stride",
       {},
       [](DisplayController& d) { d.stride = 0; },
       "Read channel config failed 15\r\n"},
      {"unaligned frame",
       {},
       [](DisplayController& d) { d.frameAddrs[1] += 4; },
       "Read channel set buffer address failed 15\r\n"},
      {"channel stays halted", emu::BoardBuilder().vdma_stays_halted(), [](DisplayController&) {},
       "Start read transfer failed 9\r\n"},
      {"no such frame",
       {},
       [](DisplayController& d) { d.currentFrame = 16; },
       "Unable to park the channel 15\r\n"},
  };
  for (const Case& c : cases) {
    // Each case builds its own board with its log disabled, since the device behaviour differs
    // from case to case.
    VideoRig rig(c.board);
    rig.board->log().enable(false);
    DisplayController disp{};
    ASSERT_EQ(DisplayInitialize(&disp, &rig.vdma, 0, rig.base(kVtcPhys), rig.base(kClockPhys),
                                rig.frames, 2560),
              0);
    c.spoil(disp);
    CaptureStdout();
    EXPECT_EQ(DisplayStart(&disp), XST_FAILURE) << c.what;
    EXPECT_EQ(GetCapturedStdout(), std::string("display start entered\n\r") + c.message) << c.what;
    EXPECT_EQ(disp.state, DISPLAY_STOPPED) << c.what;
  }
}

TEST_F(Display, ChangeFrame_ParkingFails_Returns1WithNewIndexKept) {
  ASSERT_EQ(initialize(), 0);
  ASSERT_EQ(start(), 0);
  // Frame 16 cannot be parked on; the call still stores the new index and leaves the display
  // running.
  EXPECT_EQ(quiet([this] { return DisplayChangeFrame(&disp_, 16); }), XST_FAILURE);
  EXPECT_EQ(out_, "Cannot change frame, unable to start parking 15\r\n");
  EXPECT_EQ(disp_.currentFrame, 16);
  EXPECT_EQ(disp_.state, DISPLAY_RUNNING);
}

// A clock generator that never locks keeps the initialisation waiting, as on the board.
TEST(DisplayClock, NeverLocks_InitializeWaitsUntilItLocks) {
  // Stderr is captured because the clock model announces there that it is waiting for a lock.
  testing::internal::CaptureStderr();
  VideoRig rig(emu::BoardBuilder().clock_never_locks());
  rig.board->log().enable(false);
  DisplayController disp{};
  // The initialisation runs on its own thread, since it blocks while polling for the lock.
  auto call = std::async(std::launch::async, [&] {
    return DisplayInitialize(&disp, &rig.vdma, 0, rig.base(kVtcPhys), rig.base(kClockPhys),
                             rig.frames, 2560);
  });
  // After more than 1000 polls that found no lock, the call must still be running. Letting the
  // clock lock then lets it return 0.
  ASSERT_TRUE(fctest::wait_until([&] { return rig.clock_model().unlocked_polls() > 1000; }));
  EXPECT_TRUE(fctest::still_running(call));
  rig.clock_model().set_never_locks(false);
  EXPECT_EQ(call.get(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: pixel clock generator never locks; waiting\n");
}

}  // namespace
