// Frame-buffer discovery: the physical address in each frame-buffer attribute, as the
// module writes it and as a damaged attribute might read. The processing loop's
// timing of a frame in seconds of the global timer, and its report.
#include "demo.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/devices/global_timer.h"
#include "emu/kernel/fbpool.h"
#include "menu.h"
#include "regmap/global_timer.h"
#include "support/wait_until.h"
#include "xlnk-perf.h"

namespace {

class FramebufferAddress : public testing::Test {
 protected:
  void SetUp() override { board_ = emu::BoardBuilder().no_input().build(); }
  void attribute(unsigned index, const std::string& text) {
    board_->files().add(emu::Fbpool::kAttributePrefix + std::to_string(index),
                        std::make_shared<emu::RegularFile>(text));
  }
  // The result, and what it printed.
  std::pair<int, std::string> read(unsigned index) {
    testing::internal::CaptureStdout();
    const int result = getFramebufferPhysAddr(index);
    std::fflush(stdout);
    return {result, testing::internal::GetCapturedStdout()};
  }

  std::unique_ptr<emu::Board> board_;
};

TEST_F(FramebufferAddress, AttributeText_GivesTheAddressOrMinusOne) {
  struct Case {
    const char* text;
    int address;
  };
  const Case cases[] = {
      {"0x1F000000", 0x1F000000},
      {"1f000000\n", 0x1F000000},
      {"0x1f3c2000\n", 0x1F3C2000},  // only the first 10 bytes are read
      {" \t0X12 junk", 0x12},
      {"+1F000000", 0x1F000000},
      {"0x", 0},           // a lone "0x" is the number 0
      {"0xFFFFFFFE", -2},  // the top of the 32-bit range
      {"zzz", -1},         // nothing parses
      {"", -1},            // nothing to read
      {"-10000000", -1},   // no negative address, nor its wrap-around
      {"1000000000", -1},  // ten digits: more than 32 bits
      {"-0x1", -1},
  };
  for (const Case& c : cases) {
    attribute(1, c.text);
    const auto [address, printed] = read(1);
    EXPECT_EQ(address, c.address) << '"' << c.text << '"';
    EXPECT_EQ(printed, "") << '"' << c.text << '"';
  }
}

TEST_F(FramebufferAddress, MissingAttributeOrBadIndex_PrintAndGiveMinusOne) {
  attribute(0, "0x1F000000\n");
  EXPECT_EQ(read(2), std::make_pair(-1, std::string("ERROR: could not open \"/fbpool\"...\n")));
  EXPECT_EQ(read(3), std::make_pair(-1, std::string("ERROR: 3 is a bad frame number\n")));
  EXPECT_EQ(read(4294967295u),
            std::make_pair(-1, std::string("ERROR: 4294967295 is a bad frame number\n")));
  EXPECT_EQ(board_->files().open_count(), 0u);
}

// With a clock that moves 40 us at every reading, the timer readings around a frame
// of mode 1 are three clock readings apart: 120 us, 39000 counts, 78000 readings,
// which are 1.2e-4 s at 6.5e8 readings a second. Every frame takes exactly that, so
// the mean is exact. A 3 prints one report, and the mode carries on after it.
TEST(ProcessingLoop, OpenCvFrames_TimedInTimerSeconds_OneReportPer3) {
  auto clock = std::make_shared<emu::SteppedClock>();
  clock->set_step_per_read(40'000);
  auto board = emu::BoardBuilder().clock(clock).no_input().build();
  xlnkCounterMap();
  auto* timer = board->memory().device_at<emu::GlobalTimer>(regmap::global_timer::kPagePhysical);
  ASSERT_NE(timer, nullptr);
  std::vector<unsigned short> frames(3 * static_cast<size_t>(kFrameBytes / 2));
  cv::Mat src(kFrameRows, kFrameCols, CV_8UC3), dst(kFrameRows, kFrameCols, CV_8UC3);
  MoveAvg ocvPerfs(64), hwPerfs(64);
  const DemoFrames loopFrames{
      {frames.data(), frames.data() + kFrameBytes / 2, frames.data() + kFrameBytes},
      &src,
      &dst,
      &ocvPerfs,
      &hwPerfs};
  ASSERT_EQ(pthread_mutex_init(&menuLock, nullptr), 0);
  auto choose = [](int choice) {
    pthread_mutex_lock(&menuLock);
    menuSelect = choice;
    pthread_mutex_unlock(&menuLock);
  };
  // Frames of mode 1 done: the loop reads the timer twice a frame.
  auto frames_done = [timer] { return timer->low_word_reads() / 2; };

  choose(1);
  testing::internal::CaptureStdout();
  std::thread loop([&] { runProcessingLoop(loopFrames); });
  ASSERT_TRUE(fctest::wait_until([&] { return frames_done() >= 4; }));
  choose(3);
  ASSERT_TRUE(fctest::wait_until([] { return menuSelect.load() == 1; }));
  const uint64_t after_report = frames_done();
  ASSERT_TRUE(fctest::wait_until([&] { return frames_done() >= after_report + 3; }));
  choose(4);
  loop.join();
  const std::string out = testing::internal::GetCapturedStdout();
  pthread_mutex_destroy(&menuLock);
  menuSelect = 0;

  const std::string running = "ocv software implementation running ! \n0 corners detected\n";
  const std::string title = "OCV_PERFS with last ";
  ASSERT_EQ(out.compare(0, running.size() + title.size(), running + title), 0) << out;
  const std::string samples =
      out.substr(running.size() + title.size(),
                 out.find(' ', running.size() + title.size()) - running.size() - title.size());
  EXPECT_GE(std::stoi(samples), 4);
  EXPECT_EQ(out, running + title + samples +
                     " samples:\nMean time : 1.200000e-04 [s]\n"
                     "Mean freq : 8.333333e+03 [Hz]\n");
  EXPECT_DOUBLE_EQ(ocvPerfs.getLastSample(), 78000 / 6.5e8);
  EXPECT_EQ(hwPerfs.getSampleNB(), 0);
}

}  // namespace
