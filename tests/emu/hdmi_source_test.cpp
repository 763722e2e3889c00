// The HDMI source: what it writes, where, and when.
#include "emu/io/hdmi_source.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#if FASTCORNER_VIDEO_FILES
#include <opencv2/videoio.hpp>
#endif

#include "emu/board_builder.h"
#include "emu/io/frame_pixels.h"
#include "register_window.h"
#include "support/test_data.h"

namespace {

// Frame store 0 of the write channel. Stores 1 and 2 follow 0x400000 bytes apart (see capture).
constexpr uint32_t kFrame = 0x1F000000;

// Whether this build reads video files (a cross build may have no video input).
constexpr bool kVideoFiles = FASTCORNER_VIDEO_FILES;

// What the capture does: enable the input through the GPIO.
void enable_input(const fctest::RegisterWindow& gpio) {
  // Channel 1 (0x04) is made all outputs and channel 2 (0x0C) gets bit 0 as an input. Driving
  // channel 1's bit 0 high (0x00) then enables the input.
  gpio.write(0x04, 0);
  gpio.write(0x0C, 1);
  gpio.write(0x00, 1);
}

// The write channel parked on frame store 0 of three, 720 lines of 2560 bytes.
void capture(const fctest::RegisterWindow& vdma, uint32_t stride = 2560) {
  // 2560 bytes per line is 1280 pixels of 2 bytes. The line count at 0xA0 is written last, after
  // the sizes, the three store addresses, the park pointer and the run bit.
  vdma.write(0xA4, 2560);
  vdma.write(0xA8, stride);
  for (uint32_t i = 0; i < 3; ++i) vdma.write(0xAC + 4 * i, kFrame + i * 0x400000);
  vdma.write(0x28, 0);
  vdma.write(0x30, 0x00010001);  // run, parked
  vdma.write(0xA0, 720);
}

// A source paced by the test alone.
class HdmiSourceTest : public testing::Test {
 protected:
  // Pacing is stopped so that a frame goes out only when a test calls send_frame.
  explicit HdmiSourceTest(emu::BoardBuilder builder = {})
      : board_(builder.build()), gpio_(0x41210000), vdma_(0x43000000) {
    source().stop_pacing();
  }
  emu::HdmiSource& source() const { return *board_->component<emu::HdmiSource>(); }
  void enable_input() const { ::enable_input(gpio_); }
  void capture(uint32_t stride = 2560) const { ::capture(vdma_, stride); }
  // Physical addresses map straight to the emulated DDR, so tests read frame stores without a
  // mapping.
  uint8_t* memory(uint32_t physical) const { return board_->memory().ddr(physical); }

  std::unique_ptr<emu::Board> board_;
  fctest::RegisterWindow gpio_;
  fctest::RegisterWindow vdma_;
};

class PictureSource : public HdmiSourceTest {
 protected:
  PictureSource()
      : HdmiSourceTest(emu::BoardBuilder().input_picture(fctest::sample("baboon.jpg"))) {}
};

// With a 4096-byte stride, each stored line must equal the packed picture's 2560 bytes. The 1536
// bytes after it, filled with 0xAB beforehand, must stay untouched, which shows the source steps
// by stride and writes only line bytes.
TEST_F(PictureSource, WritesThePackedPictureLineByLine) {
  std::memset(memory(kFrame), 0xAB, 720 * 4096);
  enable_input();
  capture(4096);
  ASSERT_TRUE(source().send_frame());
  EXPECT_EQ(source().frames_sent(), 1u);

  // The expected bytes are made from the same file through the same conversion and packing.
  const cv::Mat input = emu::to_input_format(cv::imread(fctest::sample("baboon.jpg")));
  std::vector<uint16_t> packed(1280 * 720);
  emu::pack_frame(input, packed.data());
  bool lines_equal = true;
  bool gaps_untouched = true;
  for (int line = 0; line < 720; ++line) {
    const uint8_t* stored = memory(kFrame + line * 4096);
    lines_equal &= std::memcmp(stored, packed.data() + line * 1280, 2560) == 0;
    for (int b = 2560; b < 4096; ++b) gaps_untouched &= stored[b] == 0xAB;
  }
  EXPECT_TRUE(lines_equal);
  EXPECT_TRUE(gaps_untouched);
}

// Each refusal removes one condition in turn: input not enabled, channel halted, parked on store 5
// of 3, source unplugged. After all of them, nothing was sent, nothing was kept as the last frame
// and store 0 is still zero.
TEST_F(PictureSource, SendsNothingUnlessTheInputIsEnabledAndTheChannelRuns) {
  std::memset(memory(kFrame), 0, 2560);
  capture();
  EXPECT_FALSE(source().send_frame());  // input not enabled
  enable_input();
  vdma_.write(0x30, 0x00010000);  // halted
  EXPECT_FALSE(source().send_frame());
  // The channel is set up afresh after the halt, then only the park pointer is spoiled.
  capture();
  vdma_.write(0x28, 0x0500);  // parked on a frame store that does not exist
  EXPECT_FALSE(source().send_frame());
  vdma_.write(0x28, 0x0200);
  source().connect({emu::InputConfig::Kind::None, {}});
  EXPECT_FALSE(source().send_frame());
  EXPECT_EQ(source().frames_sent(), 0u);
  EXPECT_TRUE(source().last_frame().empty());
  EXPECT_EQ(std::memcmp(memory(kFrame), std::vector<uint8_t>(2560).data(), 2560), 0);

  // After reconnecting, with the park pointer still on store 2, the frame lands there, so store 0
  // stays zero.
  EXPECT_TRUE(source().connect({}));
  EXPECT_TRUE(source().send_frame());  // into frame store 2
  EXPECT_EQ(std::memcmp(memory(kFrame), std::vector<uint8_t>(2560).data(), 2560), 0);
}

// The input's frames are 1280 x 720: a write channel set up for another frame size
// gets no frame at all, not a clipped one, and the emulator says so once.
TEST_F(PictureSource, WronglySizedWriteChannelFrame_Refused) {
  struct Case {
    uint32_t lines, line_bytes, stride;
    const char* said;
  };
  // Only the first refused case writes a message and the later ones write none, so the refusal is
  // said once per source. Every case leaves the whole 721 × 2562 area, the widest any case could
  // touch, untouched.
  const Case cases[] = {
      {719, 2560, 2560,
       "emu: HDMI source: the video DMA write channel takes 719 lines of 2560 bytes at a stride "
       "of 2560, not 720 lines of 2560; no frame is written\n"},
      {721, 2560, 2560, ""},
      {720, 2048, 2560, ""},
      {720, 2562, 2562, ""},
      {720, 2560, 2048, ""},
  };
  enable_input();
  for (const Case& c : cases) {
    std::memset(memory(kFrame), 0xAB, 721 * 2562);
    vdma_.write(0xA4, c.line_bytes);
    vdma_.write(0xA8, c.stride);
    for (uint32_t i = 0; i < 3; ++i) vdma_.write(0xAC + 4 * i, kFrame + i * 0x400000);
    vdma_.write(0x28, 0);
    vdma_.write(0x30, 0x00010001);  // run, parked
    vdma_.write(0xA0, c.lines);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(source().send_frame()) << c.lines << " " << c.line_bytes << " " << c.stride;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    const std::vector<uint8_t> untouched(721 * 2562, 0xAB);
    EXPECT_EQ(std::memcmp(memory(kFrame), untouched.data(), untouched.size()), 0);
    // 0x4 in the control register resets the channel, so each case starts from an unconfigured
    // channel.
    vdma_.write(0x30, 0x4);  // reset the channel for the next case
  }
  // After all the refusals, a correctly sized channel still gets its frame.
  EXPECT_EQ(source().frames_sent(), 0u);
  capture();
  EXPECT_TRUE(source().send_frame());
}

// The default board's source is a pattern. Two consecutive frames must differ in over 10,000
// channel values (reshape(1) counts each channel), and the second must give OpenCV FAST over 1000
// corners on its luma.
TEST_F(HdmiSourceTest, Pattern_MovesAndIsFullOfCorners) {
  enable_input();
  capture();
  ASSERT_TRUE(source().send_frame());
  const cv::Mat first = source().last_frame();
  ASSERT_TRUE(source().send_frame());
  const cv::Mat second = source().last_frame();
  ASSERT_EQ(first.size(), cv::Size(1280, 720));
  cv::Mat diff;
  cv::absdiff(first, second, diff);
  EXPECT_GT(cv::countNonZero(diff.reshape(1)), 10000);

  cv::Mat ycrcb;
  cv::cvtColor(second, ycrcb, cv::COLOR_BGR2YCrCb);
  cv::Mat luma;
  cv::extractChannel(ycrcb, luma, 0);
  std::vector<cv::KeyPoint> corners;
  cv::FAST(luma, corners, 20, true);
  EXPECT_GT(corners.size(), 1000u);
}

// Pacing is left running here, so frames arrive with no send_frame call. The wait allows up to 10
// seconds for three.
TEST(HdmiSourcePacing, SendsByItselfAt60Hz) {
  auto board = emu::BoardBuilder().build();
  fctest::RegisterWindow gpio(0x41210000);
  fctest::RegisterWindow vdma(0x43000000);
  enable_input(gpio);
  capture(vdma);
  EXPECT_TRUE(board->component<emu::HdmiSource>()->wait_for_frames(3, std::chrono::seconds(10)));
}

// A temporary directory named after the process id, so concurrent test processes do not share it.
// It is removed with its contents on destruction.
class ScratchDir {
 public:
  ScratchDir()
      : path_(std::filesystem::temp_directory_path() /
              ("fastcorner-source-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The channel that dominates a picture: 2 red, 1 green, 0 blue.
[[maybe_unused]] int dominant_channel(const cv::Mat& bgr) {
  const cv::Scalar mean = cv::mean(bgr);
  // Red is tested first, then green; blue is the fallback. The test video's frames are solid, so
  // one channel's mean is near 255.
  return mean[2] > 128 ? 2 : mean[1] > 128 ? 1 : 0;
}

// A three-frame video at 10 frames per second: each of its frames is sent six times,
// then it starts over.
TEST(HdmiSourceVideo, PlaysAtItsOwnRateAndLoops) {
#if !FASTCORNER_VIDEO_FILES
  GTEST_SKIP() << "this build has no video input";
#else
  ScratchDir dir;
  const std::string path = dir.file("rgb.avi");
  {
    // The writer lives in its own scope, so the file is finished and closed before the board opens
    // it.
    cv::VideoWriter writer(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                           10.0, cv::Size(320, 180));
    ASSERT_TRUE(writer.isOpened());
    for (const cv::Scalar& colour :
         {cv::Scalar(0, 0, 255), cv::Scalar(0, 255, 0), cv::Scalar(255, 0, 0)})
      writer.write(cv::Mat(180, 320, CV_8UC3, colour));
  }
  auto board = emu::BoardBuilder().input_video(path).build();
  emu::HdmiSource& source = *board->component<emu::HdmiSource>();
  source.stop_pacing();
  fctest::RegisterWindow gpio(0x41210000);
  fctest::RegisterWindow vdma(0x43000000);
  enable_input(gpio);
  capture(vdma);

  // The colour of each frame sent: 2 red, 1 green, 0 blue.
  std::vector<int> seen;
  // At 10 frames per second against the source's 60 Hz, each video frame goes out six times. 19
  // sends cover the three frames and the first of the next loop.
  for (int n = 0; n < 19; ++n) {
    ASSERT_TRUE(source.send_frame());
    seen.push_back(dominant_channel(source.last_frame()));
  }
  const std::vector<int> expected = {2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(seen, expected);

  // Plugged in again later, it starts from its first frame.
  ASSERT_TRUE(source.connect({}));
  ASSERT_TRUE(source.send_frame());
  ASSERT_TRUE(source.connect({emu::InputConfig::Kind::Video, path}));
  seen.clear();
  for (int n = 0; n < 7; ++n) {
    ASSERT_TRUE(source.send_frame());
    seen.push_back(dominant_channel(source.last_frame()));
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 2, 2, 2, 2, 2, 1}));
#endif
}

TEST(InputConfig, FromOptionText) {
  struct Case {
    std::string text;
    bool found;
    emu::InputConfig::Kind kind;
  };
  // Keywords and readable picture files parse. A video file parses only in builds that read video.
  // A text file and a missing file do not parse.
  const Case cases[] = {
      {"pattern", true, emu::InputConfig::Kind::Pattern},
      {"none", true, emu::InputConfig::Kind::None},
      {fctest::sample("fruits.jpg"), true, emu::InputConfig::Kind::Picture},
      {fctest::sample("Megamind.avi"), kVideoFiles, emu::InputConfig::Kind::Video},
      {fctest::sample("alphabet_36.txt"), false, {}},
      {fctest::sample("no-such-file.png"), false, {}},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const std::optional<emu::InputConfig> input = emu::parse_input(c.text);
    // Whatever parse_input prints on stderr is captured and discarded.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(input.has_value(), c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(input->kind, c.kind) << c.text;
  }
}

// A picture that cannot be read is reported once at build time, and the board is left with no
// source connected.
TEST(InputConfig, UnreadableFile_NothingConnected) {
  testing::internal::CaptureStderr();
  auto board = emu::BoardBuilder().input_picture("/nonexistent/picture.png").build();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: HDMI source: cannot read '/nonexistent/picture.png': no such file\n");
  EXPECT_FALSE(board->component<emu::HdmiSource>()->connected());
}

}  // namespace
