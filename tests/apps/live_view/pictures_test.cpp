// The pictures the live view serves, with a still photograph as the input: the saved
// PNG is exactly what the monitor shows (the frame tool computes the same picture),
// and the JPEGs, single or streamed, are close to it.
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "live_program.h"
#include "live_view_http.h"
#include "live_view_skip.h"
#include "session.h"
#include "support/test_data.h"
#include "support/wait_until.h"

namespace {

using fctest::decode_picture;
using fctest::http_get;
using fctest::mean_difference;

// JPEG at the stream's quality moves each channel value of a detailed photograph by a
// few steps on average (the marks' single green pixels, smeared by the colour
// subsampling, most); the same picture moved by a few pixels is much farther.
constexpr double kJpegTolerance = 8.0;

// Whether a JPEG shows the frame: close to it, and much closer than to the frame moved
// four pixels to the side. The message says how close.
testing::AssertionResult shows(const cv::Mat& jpeg, const cv::Mat& frame) {
  if (jpeg.empty()) return testing::AssertionFailure() << "no picture";
  cv::Mat moved;
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 4, 0, 1, 0);
  cv::warpAffine(frame, moved, shift, frame.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
  const double near = mean_difference(jpeg, frame);
  const double far = mean_difference(jpeg, moved);
  if (near < kJpegTolerance && 2 * near < far) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "mean difference " << near << " to the frame, " << far
                                     << " to the frame moved by four pixels";
}

std::string temp_path(const std::string& name) {
  return testing::TempDir() + "/" + name + "-" + std::to_string(::getpid());
}

cv::Mat monitor_png(int port) {
  const fctest::Reply reply = http_get(port, "/frame/monitor.png");
  if (reply.status != 200 || reply.content_type != "image/png") return {};
  return decode_picture(reply.body);
}

TEST(LiveViewPictures, StillPicture_PngIsTheMonitorAndJpegsAreCloseToIt) {
  if (const std::string why = fctest::live_view_server_skip_reason(); !why.empty())
    GTEST_SKIP() << why;
  // 1280 x 720, so that the HDMI source and the frame tool use it unscaled.
  const std::string input = temp_path("input") + ".png";
  cv::Mat picture = cv::imread(fctest::sample("building.jpg"));
  ASSERT_FALSE(picture.empty());
  cv::resize(picture, picture, cv::Size(1280, 720), 0, 0, cv::INTER_AREA);
  cv::imwrite(input, picture);

  fctest::LiveProgram program({"--input", input});
  const int port = program.wait_for_port();
  ASSERT_GT(port, 0) << program.err();
  ASSERT_TRUE(program.wait_for_out("4 : quit\n")) << program.out();

  // What the source sent, smaller on the page, is the picture.
  // The source's first frame may come a moment after the menu.
  cv::Mat sent;
  for (int tries = 0; sent.empty() && tries < 100; ++tries) {
    if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sent = decode_picture(http_get(port, "/frame/input.jpg").body);
  }
  ASSERT_FALSE(sent.empty());
  cv::Mat sent_full;
  cv::resize(sent, sent_full, picture.size(), 0, 0, cv::INTER_LINEAR);
  EXPECT_TRUE(shows(sent_full, picture));

  struct Case {
    const char* choice;
    const char* path;
    bool from_page;  // the choice clicked on the page, else typed on the terminal
  };
  const Case cases[] = {{"2", "fabric", true}, {"1", "opencv", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string expected_path = temp_path(std::string("expected-") + c.path) + ".png";
    const fctest::SessionResult tool = fctest::run_session(
        fctest::binary("fastcorner-frame"), {"--path", c.path, input, expected_path}, {});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const cv::Mat expected = cv::imread(expected_path);
    std::remove(expected_path.c_str());
    ASSERT_FALSE(expected.empty());

    if (c.from_page) {
      EXPECT_EQ(fctest::http_post(port, "/menu", std::string("choice=") + c.choice).status, 204);
    } else {
      program.write_line(c.choice);
    }
    ASSERT_TRUE(program.wait_for_out(std::string("You entered: ") + c.choice + "\n"));
    cv::Mat shown;
    EXPECT_TRUE(fctest::wait_until(
        [&] {
          shown = monitor_png(port);
          return !shown.empty() && cv::norm(shown, expected, cv::NORM_INF) == 0;
        },
        std::chrono::seconds(15)))
        << "largest difference: " << (shown.empty() ? -1 : cv::norm(shown, expected, cv::NORM_INF));

    const cv::Mat single = decode_picture(http_get(port, "/frame/monitor.jpg").body);
    EXPECT_TRUE(shows(single, expected));
    cv::Mat streamed;
    const int status = fctest::read_stream(port, "/stream/monitor", [&](const std::string& part) {
      streamed = decode_picture(part);
      return false;
    });
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(shows(streamed, expected));
  }
  program.write_line("4");
  const std::optional<int> status = program.wait_exit();
  ASSERT_TRUE(status.has_value()) << program.err();
  EXPECT_EQ(*status, 0);
  std::remove(input.c_str());
}

}  // namespace
