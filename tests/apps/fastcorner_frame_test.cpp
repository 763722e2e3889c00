// fastcorner-frame, run as a user runs it: each path on a real picture, the PNG it
// writes, the corner count it prints, and its errors.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "emu/fabric/fast_corner_overlay.h"
#include "my_ocv_sw.h"
#include "pixel/frame_picture.h"
#include "support/overlay_cases.h"
#include "support/test_data.h"

namespace {

// One run of the tool: its exit code (or -1) and all of its standard output.
struct Outcome {
  int status;
  std::string output;  // standard output
};

// Runs the tool with `arguments` (already quoted where needed).
Outcome runTool(const std::string& arguments) {
  const std::string command =
      fctest::program_command("fastcorner-frame") + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  // A run killed by a signal, or a failed pclose, reports -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::vector<uint16_t> readPng(const std::string& path) {
  const cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
  std::vector<uint16_t> frame(pixel::kFramePixels);
  // A missing file or one of the wrong size gives an empty vector, which frameDifferences then
  // compares against the full expected frame.
  if (picture.rows != pixel::kFrameRows || picture.cols != pixel::kFrameCols) return {};
  pixel::pictureToFrame(picture, frame.data());
  return frame;
}

class FastcornerFrame : public testing::Test {
 protected:
  void SetUp() override {
    // A failed load stops the test here, before any tool runs.
    ASSERT_TRUE(pixel::loadFrame(input_, in_));
    // One file per test: ctest runs them side by side.
    out_ = testing::TempDir() + "fastcorner-frame-" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
  }
  void TearDown() override { std::remove(out_.c_str()); }

  const std::string input_ = fctest::sample("building.jpg");
  std::vector<uint16_t> in_;
  std::string out_;
};

TEST_F(FastcornerFrame, OpencvPath_WritesModeOneFrame_PrintsCorners) {
  std::vector<uint16_t> expected(pixel::kFramePixels);
  // The expected frame is built in-process with the same conversions and corner detector, treating
  // the frame as 720 rows of 1280 pixels with a stride of 1280.
  cv::Mat src(720, 1280, CV_8UC3), dst;
  ocvFbToMat(in_.data(), 720, 1280, 1280, &src);
  const int corners = ocvSwFastCorner(&src, &dst);
  ocvMatToFb(expected.data(), 720, 1280, 1280, &dst);

  const Outcome o = runTool("--path opencv " + input_ + " " + out_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output, "corners " + std::to_string(corners) + "\n");
  EXPECT_EQ(fctest::frameDifferences(readPng(out_), expected), "");
}

TEST_F(FastcornerFrame, FabricAndReference_WriteTheSameFrame) {
  std::vector<uint16_t> expected(pixel::kFramePixels);
  // The in-process overlay gives both the expected frame and the corner count the fabric path must
  // print.
  const int corners = fabric::fast_corner_overlay(in_.data(), expected.data());

  const Outcome fabricRun = runTool("--path fabric " + input_ + " " + out_);
  EXPECT_EQ(fabricRun.status, 0);
  EXPECT_EQ(fabricRun.output, "corners " + std::to_string(corners) + "\n");
  EXPECT_EQ(fctest::frameDifferences(readPng(out_), expected), "");

  // The hardware function reports no count.
  const Outcome referenceRun = runTool("--path hw-reference " + input_ + " " + out_);
  EXPECT_EQ(referenceRun.status, 0);
  EXPECT_EQ(referenceRun.output, "");
  EXPECT_EQ(fctest::frameDifferences(readPng(out_), expected), "");
}

TEST_F(FastcornerFrame, Errors_NonZeroStatus_NoPicture) {
  // An input that is not a picture must end with exactly status 1.
  EXPECT_EQ(runTool("--path fabric /dev/null " + out_).status, 1);  // not a picture
  EXPECT_NE(runTool("--path gpu " + input_ + " " + out_).status, 0);
  // Neither failed run may leave a readable PNG at the output path.
  EXPECT_TRUE(cv::imread(out_).empty());
}

}  // namespace
