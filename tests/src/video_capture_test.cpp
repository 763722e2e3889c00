// The capture controller on an emulated board with an HDMI source.
#include "video_capture.h"

#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/wait_until.h"
#include "video_rig.h"
#include "xstatus.h"

namespace {

using fctest::kGpioPhys;
using fctest::kVdmaPhys;
using fctest::VideoRig;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Calls VideoInitialize with the rig's DMA engine, the emulated GPIO window, the rig's frames and
// a stride of 2560 bytes, which is 1280 two-byte pixels. gpioId defaults to 2; GpioFailures shows
// that id 5 is refused.
int initialize(VideoRig& rig, CaptureController& capt, int startOnDetect = 0, uint16_t gpioId = 2) {
  return VideoInitialize(&capt, &rig.vdma, 1, gpioId, 0, rig.base(kGpioPhys), rig.frames, 2560,
                         startOnDetect);
}

class Capture : public testing::Test {
 protected:
  // Initialises with the defaults, then throws away the messages and clears the board's event log.
  // Each test then sees only the output and register accesses of its own calls.
  void SetUp() override {
    CaptureStdout();
    ASSERT_EQ(initialize(rig_, capt_), 0);
    GetCapturedStdout();
    rig_.board->log().clear();
  }
  // Runs the operation with standard output captured into out_ and returns its status. out_ holds
  // only the latest call's output.
  int quiet(const std::function<int()>& operation) {
    CaptureStdout();
    const int status = operation();
    out_ = GetCapturedStdout();
    return status;
  }
  int start() {
    return quiet([this] { return VideoStart(&capt_); });
  }
  // The DMA model's current view of the write channel: whether it is active and parked, which
  // frame it uses, and its geometry.
  emu::Vdma::Scan scan() const { return rig_.vdma_model().scan(emu::Vdma::Channel::Write); }

  VideoRig rig_;
  CaptureController capt_{};
  std::string out_;
};

// A zero-filled controller was never initialised, so VideoStart refuses with XST_NO_INPUT, prints
// nothing and touches no register.
TEST(CaptureStart, BeforeDetection_Returns13Silently) {
  VideoRig rig;
  CaptureController capt{};
  CaptureStdout();
  EXPECT_EQ(VideoStart(&capt), XST_NO_INPUT);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(rig.register_accesses(), 0u);
}

TEST_F(Capture, Initialize_EnablesTheInputAndLeavesItDetected) {
  EXPECT_EQ(capt_.state, VIDEO_DETECTED);
  EXPECT_EQ(capt_.currentFrame, 0);
  EXPECT_EQ(capt_.stride, 2560u);
  // The timing fields hold the figures reported by the emulated source.
  EXPECT_EQ(capt_.inputTiming.hActive, 1280);
  EXPECT_EQ(capt_.inputTiming.vActive, 720);
  EXPECT_EQ(capt_.inputTiming.hFrontPorch, 110);
  EXPECT_EQ(capt_.inputTiming.vBackPorch, 21);
  EXPECT_EQ(rig_.reg(kGpioPhys, 0x04), 0u);  // channel 1 all outputs
  EXPECT_EQ(rig_.reg(kGpioPhys, 0x0C), 1u);  // channel 2 bit 0 input
  EXPECT_EQ(rig_.reg(kGpioPhys, 0x00), 1u);  // input enabled
  // Initialisation alone leaves the write channel idle.
  EXPECT_FALSE(scan().active);
}

TEST(CaptureInit, Messages) {
  VideoRig rig;
  CaptureController capt{};
  CaptureStdout();
  EXPECT_EQ(initialize(rig, capt), 0);
  // The initialisation messages end in "\n\r", while the failure lines of later calls end in
  // "\r\n".
  EXPECT_EQ(GetCapturedStdout(), "Video Init started\n\rVideo init : OK\n\r");
}

TEST(CaptureInit, StartOnDetect_Captures) {
  VideoRig rig;
  CaptureController capt{};
  CaptureStdout();
  EXPECT_EQ(initialize(rig, capt, 1), 0);
  EXPECT_EQ(GetCapturedStdout(),
            "Video Init started\n\rStarting VDMA for Video capture\n\rVideo init : OK\n\r");
  EXPECT_EQ(capt.state, VIDEO_CAPTURING);
}

// A start that fails inside initialisation is printed but does not change the returned 0, and the
// state stays detected.
TEST(CaptureInit, StartOnDetectFails_StillReportsOk) {
  VideoRig rig(emu::BoardBuilder().vdma_stays_halted());
  rig.board->log().enable(false);
  CaptureController capt{};
  CaptureStdout();
  EXPECT_EQ(initialize(rig, capt, 1), 0);
  EXPECT_EQ(GetCapturedStdout(),
            "Video Init started\n\rStarting VDMA for Video capture\n\r"
            "Start Write transfer failed 9\r\nVideo init : OK\n\r");
  EXPECT_EQ(capt.state, VIDEO_DETECTED);
}

TEST(CaptureInit, GpioFailures_Return1WithoutWaiting) {
  struct Case {
    const char* what;
    uint16_t id;
    bool null_base;
  };
  // Both boards have no input, so an initialisation that got past the GPIO set-up would wait
  // forever. Returning at all shows the failure comes before the wait.
  for (const Case& c : {Case{"no such device", 5, false}, Case{"no window", 2, true}}) {
    VideoRig rig(emu::BoardBuilder().no_input());
    CaptureController capt{};
    capt.state = VIDEO_CAPTURING;  // as an earlier use left it: initialisation resets it
    capt.currentFrame = 2;
    CaptureStdout();
    const int status = VideoInitialize(&capt, &rig.vdma, 1, c.id, 0,
                                       c.null_base ? 0 : rig.base(kGpioPhys), rig.frames, 2560, 0);
    EXPECT_EQ(status, XST_FAILURE) << c.what;
    EXPECT_EQ(GetCapturedStdout(), "Video Init started\n\rXGPIO video Init failed\n\r") << c.what;
    EXPECT_EQ(capt.state, VIDEO_NO_INPUT) << c.what;
    // currentFrame is reset to 0 even though the call fails.
    EXPECT_EQ(capt.currentFrame, 0) << c.what;
  }
}

// Once channel 2 reads the input ready, the initialisation waits 3 seconds for it to
// settle, and touches nothing after that.
TEST(CaptureInit, SettlesThreeSecondsAfterTheInputIsReady) {
  VideoRig rig;
  CaptureController capt{};
  CaptureStdout();
  ASSERT_EQ(initialize(rig, capt), 0);
  GetCapturedStdout();
  const std::vector<emu::Event> events = rig.board->log().snapshot();
  ASSERT_GE(events.size(), 2u);
  // The second-to-last event must be the channel 2 read that found the input ready, with a
  // non-zero value. The last must be the sleep.
  const emu::Event& ready = events[events.size() - 2];
  EXPECT_EQ(ready.kind, emu::EventKind::RegRead);
  EXPECT_EQ(ready.address, kGpioPhys + 0x08);
  EXPECT_NE(ready.value, 0u);
  EXPECT_EQ(events.back().kind, emu::EventKind::Sleep);
  EXPECT_EQ(events.back().value, 3u);
  // Exactly one sleep, so nothing slept while the input was still not ready.
  EXPECT_EQ(rig.board->log().of_kind(emu::EventKind::Sleep).size(), 1u);
}

// Without a ready input the initialisation waits, as on the board, until the input
// comes up.
TEST(CaptureInit, WaitsForTheInput) {
  struct Case {
    const char* what;
    emu::BoardBuilder board;
    std::function<void(VideoRig&)> bring_up;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"no source", emu::BoardBuilder().no_input(), [](VideoRig& rig) { rig.source().connect({}); },
       "emu: input GPIO: no HDMI source is connected; waiting for one\n"},
      {"input never ready", emu::BoardBuilder().input_never_ready(),
       [](VideoRig& rig) { rig.gpio_model().set_never_ready(false); },
       "emu: input GPIO: the HDMI input never becomes ready; waiting\n"},
  };
  for (const Case& c : cases) {
    // Standard error is captured before the rig exists so the model's diagnostic is caught. The
    // equality check below shows it is printed once, however many polls there are.
    CaptureStderr();
    VideoRig rig(c.board);
    // Logging is off because the thousands of polls would fill the log.
    rig.board->log().enable(false);
    CaptureController capt{};
    CaptureStdout();
    // Initialisation blocks, so it runs on another thread. The test waits for more than 1000
    // not-ready polls and checks the call is still running. It then brings the input up and
    // expects the call to finish with 0.
    auto call = std::async(std::launch::async, [&] { return initialize(rig, capt); });
    ASSERT_TRUE(fctest::wait_until([&] { return rig.gpio_model().not_ready_polls() > 1000; }));
    EXPECT_TRUE(fctest::still_running(call)) << c.what;
    c.bring_up(rig);
    EXPECT_EQ(call.get(), 0) << c.what;
    EXPECT_EQ(GetCapturedStdout(), "Video Init started\n\rVideo init : OK\n\r") << c.what;
    EXPECT_EQ(GetCapturedStderr(), c.diagnostic) << c.what;
    EXPECT_EQ(capt.state, VIDEO_DETECTED) << c.what;
  }
}

TEST_F(Capture, Start_WritesTheInputIntoTheParkedFrame) {
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(out_, "Starting VDMA for Video capture\n\r");
  EXPECT_EQ(capt_.state, VIDEO_CAPTURING);
  const emu::Vdma::Scan s = scan();
  // The write channel starts parked on frame 0, which is currentFrame, with 720 lines of 2560
  // bytes at a stride of 2560.
  EXPECT_TRUE(s.active && s.parked);
  EXPECT_EQ(s.frame, 0u);
  EXPECT_EQ(s.lines, 720u);
  EXPECT_EQ(s.line_bytes, 2560u);
  EXPECT_EQ(s.stride, 2560u);
  // The three consecutive registers from 0xAC hold the rig's frame addresses in order.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig_.reg(kVdmaPhys, 0xAC + 4 * i), rig_.frames[i]);
  EXPECT_EQ(rig_.reg(kVdmaPhys, 0xA8), 2560u);
  EXPECT_EQ(rig_.reg(kVdmaPhys, 0x28) & 0x1F00, 0u);

  // The source's frames land in frame 0, and nowhere else.
  const uint64_t sent = rig_.source().frames_sent();
  // Waits up to 10 seconds for a frame sent after the start.
  ASSERT_TRUE(rig_.source().wait_for_frames(sent + 1, std::chrono::seconds(10)));
  const cv::Mat input = rig_.source().last_frame();
  cv::Mat stored;
  {
    // Copying under the source's frame mutex keeps the copy from overlapping a write into frame 0.
    std::lock_guard<std::mutex> lock(rig_.source().frame_mutex());
    stored = cv::Mat(720, 1280, CV_16UC1, rig_.frame(0)).clone();
  }
  EXPECT_GT(cv::countNonZero(stored), 0);
  // Frame 1 stays all zero, because parked capture writes a single frame.
  EXPECT_EQ(cv::countNonZero(cv::Mat(720, 1280, CV_16UC1, rig_.frame(1))), 0);
  EXPECT_FALSE(input.empty());
}

TEST_F(Capture, StartWhileCapturing_Returns0AndDoesNothing) {
  ASSERT_EQ(start(), 0);
  rig_.board->log().clear();
  // A second start while capturing returns 0 with no output and no register access.
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(rig_.register_accesses(), 0u);
}

TEST_F(Capture, StopStartCycles_ResetAndSetUpAgain) {
  EXPECT_EQ(VideoStop(&capt_), 0);  // not capturing: nothing to do
  EXPECT_EQ(rig_.register_accesses(), 0u);
  for (int cycle = 0; cycle < 3; ++cycle) {
    rig_.board->log().clear();
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(scan().active);
    bool line_count = false;
    // Every start must write 720 to 0x430000A0, so that setting is programmed again after each
    // stop.
    for (const auto& [address, value] : rig_.writes())
      line_count |= address == 0x430000A0 && value == 720;
    EXPECT_TRUE(line_count);
    rig_.board->log().clear();
    EXPECT_EQ(VideoStop(&capt_), 0);
    EXPECT_EQ(capt_.state, VIDEO_DETECTED);
    EXPECT_FALSE(scan().active);
    // Stopped by a channel reset; the display's channel is left alone.
    EXPECT_EQ(rig_.writes(), (std::vector<std::pair<uint64_t, uint32_t>>{{0x43000030, 0x4}}));
  }
  const uint64_t sent = rig_.source().frames_sent();
  // After the final stop the source cannot deliver a frame: send_frame returns false and the count
  // does not move.
  EXPECT_FALSE(rig_.source().send_frame());
  EXPECT_EQ(rig_.source().frames_sent(), sent);
}

TEST_F(Capture, ChangeFrame_StoppedAtNextStart_CapturingAtOnce) {
  // While stopped, the change only records the frame, and the next start uses it. While capturing,
  // the channel moves to the new frame at once.
  EXPECT_EQ(VideoChangeFrame(&capt_, 2), 0);
  EXPECT_EQ(capt_.currentFrame, 2);
  EXPECT_EQ(rig_.register_accesses(), 0u);
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(scan().address, rig_.frames[2]);
  EXPECT_EQ(VideoChangeFrame(&capt_, 1), 0);
  EXPECT_EQ(scan().address, rig_.frames[1]);
  // Frame 16 is refused with XST_FAILURE, yet the check below shows currentFrame already holds 16.
  EXPECT_EQ(quiet([this] { return VideoChangeFrame(&capt_, 16); }), XST_FAILURE);
  EXPECT_EQ(out_, "Cannot change frame, unable to start parking 15\r\n");
  EXPECT_EQ(capt_.currentFrame, 16);
}

TEST(CaptureFailures, Start_MessagesAndStatus) {
  struct Case {
    const char* what;
    emu::BoardBuilder board;
    std::function<void(CaptureController&)> spoil;
    const char* message;
  };
  // Each case spoils one input after a successful initialisation. Every failure prints the start
  // message and then its own line, and leaves the state detected.
  const Case cases[] = {
      {"no stride",
       {},
       [](CaptureController& c) { c.stride = 0; },
       "Write channel config failed 15\r\n"},
      {"unaligned frame",
       {},
       [](CaptureController& c) { c.frameAddrs[2] += 2; },
       "Write channel set buffer address failed 15\r\n"},
      {"channel stays halted", emu::BoardBuilder().vdma_stays_halted(), [](CaptureController&) {},
       "Start Write transfer failed 9\r\n"},
      {"no such frame",
       {},
       [](CaptureController& c) { c.currentFrame = 16; },
       "Unable to park the Write channel 15\r\n"},
  };
  for (const Case& c : cases) {
    VideoRig rig(c.board);
    rig.board->log().enable(false);
    CaptureController capt{};
    CaptureStdout();
    ASSERT_EQ(initialize(rig, capt), 0);
    GetCapturedStdout();
    c.spoil(capt);
    CaptureStdout();
    EXPECT_EQ(VideoStart(&capt), XST_FAILURE) << c.what;
    EXPECT_EQ(GetCapturedStdout(), std::string("Starting VDMA for Video capture\n\r") + c.message)
        << c.what;
    EXPECT_EQ(capt.state, VIDEO_DETECTED) << c.what;
  }
}

// A write channel whose reset never completes keeps the stop waiting.
TEST_F(Capture, Stop_ResetNeverCompletes_Waits) {
  ASSERT_EQ(start(), 0);
  rig_.board->log().enable(false);
  CaptureStderr();
  // The reset is made stuck only after the start, so the start itself completes.
  rig_.vdma_model().set_reset_stuck(true);
  // VideoStop keeps polling the reset, so it runs on another thread. Once there are more than 1000
  // polls and the call is still running, freeing the reset lets it return 0.
  auto call = std::async(std::launch::async, [this] { return VideoStop(&capt_); });
  ASSERT_TRUE(fctest::wait_until([&] { return rig_.vdma_model().stuck_reset_polls() > 1000; }));
  EXPECT_TRUE(fctest::still_running(call));
  rig_.vdma_model().set_reset_stuck(false);
  EXPECT_EQ(call.get(), 0);
  EXPECT_EQ(capt_.state, VIDEO_DETECTED);
  EXPECT_EQ(GetCapturedStderr(),
            "emu: video DMA: the write channel's reset never completes; waiting\n");
}

TEST_F(Capture, Detect_StartsOnlyWhenAsked) {
  CaptureStdout();
  // With startOnDetect at 0, detection returns XST_NOT_STARTED and the state stays detected. The
  // capture covers both calls, and only the second one prints.
  EXPECT_EQ(VideoDetect(&capt_), XST_NOT_STARTED);
  EXPECT_EQ(capt_.state, VIDEO_DETECTED);
  capt_.startOnDetect = 1;
  EXPECT_EQ(VideoDetect(&capt_), 0);
  EXPECT_EQ(capt_.state, VIDEO_CAPTURING);
  EXPECT_EQ(GetCapturedStdout(), "Starting VDMA for Video capture\n\r");
}

}  // namespace
