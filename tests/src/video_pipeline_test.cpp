// Display and capture brought up together, as the application does: what the HDMI
// source sends is what the monitor shows.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "display_ctrl.h"
#include "emu/io/frame_pixels.h"
#include "regmap/pixel16.h"
#include "support/test_data.h"
#include "video_capture.h"
#include "video_rig.h"

namespace {

using fctest::kClockPhys;
using fctest::kGpioPhys;
using fctest::kVtcPhys;
using fctest::VideoRig;

// Owns a temporary directory named after the process id, so test processes running at the same
// time get separate directories; the directory is created on construction and removed with
// everything in it on destruction.
class ScratchDir {
 public:
  ScratchDir()
      : path_(std::filesystem::temp_directory_path() /
              ("fastcorner-video-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  // Only builds the path; nothing is created until the caller writes to it.
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A picture after the trip through 16-bit pixels.
cv::Mat round_trip(const cv::Mat& bgr) {
  // Each BGR pixel is packed to 16 bits and unpacked again, so the result keeps only the precision
  // the 16-bit frame format carries. Pixel c of a row starts at byte 3 * c, and the output has the
  // input's size.
  cv::Mat out(bgr.size(), CV_8UC3);
  for (int r = 0; r < bgr.rows; ++r)
    for (int c = 0; c < bgr.cols; ++c)
      regmap::pixel16::unpack(regmap::pixel16::pack(bgr.ptr<uint8_t>(r) + 3 * c),
                              out.ptr<uint8_t>(r) + 3 * c);
  return out;
}

bool identical(const cv::Mat& a, const cv::Mat& b) {
  // cv::absdiff needs inputs of the same size and type, so a mismatch is answered with false
  // before it is called.
  if (a.size() != b.size() || a.type() != b.type()) return false;
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  // The three-channel difference is viewed as one channel so that countNonZero counts every
  // differing byte, not whole pixels.
  return cv::countNonZero(diff.reshape(1)) == 0;
}

// The application's bring-up of display and capture on frame 0.
void bring_up(VideoRig& rig, DisplayController& disp, CaptureController& capt) {
  // Stdout is captured around the whole bring-up so that the exact driver messages, each ended by
  // "\n\r", can be compared below.
  testing::internal::CaptureStdout();
  ASSERT_EQ(rig.vdma_status, 0);
  // The stride is 2560 bytes, which is 1280 pixels at two bytes each in the 16-bit format; the
  // display scans frame 0.
  ASSERT_EQ(DisplayInitialize(&disp, &rig.vdma, 0, rig.base(kVtcPhys), rig.base(kClockPhys),
                              rig.frames, 2560),
            0);
  ASSERT_EQ(DisplayStart(&disp), 0);
  // Capture gets the same three frame addresses and stride as the display. The tests below rely on
  // it filling frame 0, the frame the display scans, with the source's picture.
  ASSERT_EQ(VideoInitialize(&capt, &rig.vdma, 1, 2, 0, rig.base(kGpioPhys), rig.frames, 2560, 0),
            0);
  ASSERT_EQ(VideoStart(&capt), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "display start entered\n\rVideo Init started\n\rVideo init : OK\n\r"
            "Starting VDMA for Video capture\n\r");
}

// Waits for a whole frame sent after the capture started.
void wait_for_a_frame(const VideoRig& rig) {
  // The count is taken before waiting, so sent + 1 can only be reached by a frame that completes
  // after this point; the wait gives up after 10 seconds.
  const uint64_t sent = rig.source().frames_sent();
  ASSERT_TRUE(rig.source().wait_for_frames(sent + 1, std::chrono::seconds(10)));
}

// The sample is scaled to 1280x720 first and stored as PNG, which is lossless. The board therefore
// reads exactly these pixels, and the only loss left is the 16-bit round trip.
TEST(VideoPipeline, StillPicture_MonitorShowsItPixelForPixel) {
  ScratchDir dir;
  cv::Mat picture;
  cv::resize(cv::imread(fctest::sample("starry_night.jpg")), picture, cv::Size(1280, 720), 0, 0,
             cv::INTER_AREA);
  ASSERT_TRUE(cv::imwrite(dir.file("input.png"), picture));

  VideoRig rig(emu::BoardBuilder().input_picture(dir.file("input.png")));
  rig.board->log().enable(false);
  DisplayController disp{};
  CaptureController capt{};
  bring_up(rig, disp, capt);
  wait_for_a_frame(rig);

  // The monitor image is read back as 3-channel colour so that its type matches round_trip's
  // CV_8UC3 output, which identical requires.
  ASSERT_TRUE(rig.monitor().write_png(dir.file("display.png")));
  const cv::Mat shown = cv::imread(dir.file("display.png"), cv::IMREAD_COLOR);
  EXPECT_TRUE(identical(shown, round_trip(picture)));
  EXPECT_FALSE(identical(shown, picture));  // the low bits are gone

  // Frame 1 holds nothing yet; back on frame 0 the picture returns.
  ASSERT_EQ(DisplayChangeFrame(&disp, 1), 0);
  // Frame 1 was never written, so every byte of what the monitor shows is zero.
  EXPECT_EQ(cv::countNonZero(rig.monitor().snapshot().reshape(1)), 0);
  ASSERT_EQ(DisplayChangeFrame(&disp, 0), 0);
  EXPECT_TRUE(identical(rig.monitor().snapshot(), round_trip(picture)));

  // Stopping the display blanks the monitor.
  ASSERT_EQ(VideoStop(&capt), 0);
  ASSERT_EQ(DisplayStop(&disp), 0);
  // Once the display stops, the snapshot is empty and write_png refuses to write a file.
  EXPECT_TRUE(rig.monitor().snapshot().empty());
  EXPECT_FALSE(rig.monitor().write_png(dir.file("blank.png")));
}

// The JPEG is handed to the source unscaled. The test checks that the source sends 1280x720, that
// the monitor matches what was sent exactly, and that what was sent equals the source's input
// conversion followed by the 16-bit round trip.
TEST(VideoPipeline, PictureOfAnotherSize_IsScaledTo1280x720) {
  VideoRig rig(emu::BoardBuilder().input_picture(fctest::sample("baboon.jpg")));
  rig.board->log().enable(false);
  DisplayController disp{};
  CaptureController capt{};
  bring_up(rig, disp, capt);
  wait_for_a_frame(rig);
  const cv::Mat sent = rig.source().last_frame();
  ASSERT_EQ(sent.size(), cv::Size(1280, 720));
  EXPECT_TRUE(identical(rig.monitor().snapshot(), sent));
  EXPECT_TRUE(
      identical(sent, round_trip(emu::to_input_format(cv::imread(fctest::sample("baboon.jpg"))))));
}

}  // namespace
