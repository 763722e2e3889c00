// fastcorner-bench [--input PICTURE] [--frames N] [--reference-frames M]
//
// Times the vision paths on one 1280 x 720 frame made from a real picture and
// prints the median of each, then the ratios between them, one per line:
//   time NAME MILLISECONDS ms [corners N]
//   ratio NAME VALUE
// mode1_opencv is the software frame of the demonstrator (unpack, OpenCV overlay,
// pack); fabric is the emulated accelerator on two cores, fabric_one_core on the
// calling thread alone; frame_copy is a plain copy of one frame; mode2_emulated is
// the accelerated frame of the demonstrator through the runtime on the emulated board;
// fabric_fast is the emulated accelerator's FAST stage alone (scores, suppression) on
// the luma plane of the frame, opencv_fast OpenCV's FAST on the same plane, both on
// one thread.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>

#include "emu/fabric/colour_row.h"
#include "emu/fabric/fast_luma.h"
#include "emu/fabric/parallel_overlay.h"
#include "median_time.h"
#include "mode2_frame.h"
#include "my_ocv_hw.h"
#include "my_ocv_sw.h"
#include "pixel/frame_picture.h"

namespace {

using pixel::kFrameCols;
using pixel::kFrameRows;

void printTime(const char* name, double ms, int corners = -1) {
  if (corners >= 0) {
    std::printf("time %-18s %9.3f ms  corners %d\n", name, ms, corners);
  } else {
    std::printf("time %-18s %9.3f ms\n", name, ms);
  }
}

void printRatio(const char* name, double value) {
  std::printf("ratio %s %.3f\n", name, value);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Times the vision paths on one frame made from a real picture."};
  std::string input = std::string(FASTCORNER_SAMPLE_DATA) + "/building.jpg";
  int frames = 50;
  int referenceFrames = 3;
  app.add_option("--input", input, "picture to make the frame from")
      ->check(CLI::ExistingFile)
      ->capture_default_str();
  app.add_option("--frames", frames, "timed runs of each path")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--reference-frames", referenceFrames,
                 "timed runs of the hardware function built for the processor (slow)")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  std::vector<uint16_t> frame0;
  if (!pixel::loadFrame(input, frame0)) {
    std::fprintf(stderr, "fastcorner-bench: cannot read '%s' as a picture\n", input.c_str());
    return 1;
  }
  std::vector<uint16_t> frame1(pixel::kFramePixels);
  cv::Mat src(kFrameRows, kFrameCols, CV_8UC3);
  cv::Mat dst(kFrameRows, kFrameCols, CV_8UC3);
  fabric::ParallelOverlay twoCores;

  std::printf("picture %s\n", input.c_str());
  std::printf("frame %dx%d, %d runs (reference %d), median times\n", kFrameCols, kFrameRows, frames,
              referenceFrames);

  int swCorners = 0;
  const double mode1 = bench::medianMs(frames, [&] {
    ocvFbToMat(frame0.data(), kFrameRows, kFrameCols, kFrameCols, &src);
    swCorners = ocvSwFastCorner(&src, &dst);
    ocvMatToFb(frame1.data(), kFrameRows, kFrameCols, kFrameCols, &dst);
  });
  const double fbToMat = bench::medianMs(
      frames, [&] { ocvFbToMat(frame0.data(), kFrameRows, kFrameCols, kFrameCols, &src); });
  const double matToFb = bench::medianMs(
      frames, [&] { ocvMatToFb(frame1.data(), kFrameRows, kFrameCols, kFrameCols, &src); });
  const double reference =
      bench::medianMs(referenceFrames, [&] { cvHwFastCorner(frame0.data(), frame1.data()); });
  int fabricCorners = 0;
  const double fabricTwo =
      bench::medianMs(frames, [&] { fabricCorners = twoCores.run(frame0.data(), frame1.data()); });
  const double fabricOne = bench::medianMs(
      frames, [&] { fabricCorners = fabric::fast_corner_overlay(frame0.data(), frame1.data()); });
  const double copy = bench::medianMs(frames, [&] {
    std::memcpy(frame1.data(), frame0.data(), pixel::kFramePixels * sizeof(uint16_t));
  });

  std::vector<uint8_t> luma(pixel::kFramePixels);
  fabric::colour_row(frame0.data(), luma.data(), frame1.data(), static_cast<int>(luma.size()));
  std::vector<fabric::Corner> fabricFastCorners;
  const double fabricFast = bench::medianMs(frames, [&] {
    fabric::fast_luma_corners(luma.data(), kFrameRows, kFrameCols, fabricFastCorners);
  });
  const cv::Mat lumaPlane(kFrameRows, kFrameCols, CV_8UC1, luma.data());
  std::vector<cv::KeyPoint> keypoints;
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const double opencvFast =
      bench::medianMs(frames, [&] { cv::FAST(lumaPlane, keypoints, 20, true); });
  cv::setNumThreads(threads);

  EmulatedMode2 emulated(frame0);
  const double mode2 = bench::medianMs(frames, [&] { emulated.frame(); });

  printTime("mode1_opencv", mode1, swCorners);
  printTime("fb_to_mat", fbToMat);
  printTime("mat_to_fb", matToFb);
  printTime("hw_reference", reference);
  printTime("fabric", fabricTwo, fabricCorners);
  printTime("fabric_one_core", fabricOne, fabricCorners);
  printTime("frame_copy", copy);
  printTime("mode2_emulated", mode2);
  printTime("fabric_fast", fabricFast, static_cast<int>(fabricFastCorners.size()));
  printTime("opencv_fast", opencvFast, static_cast<int>(keypoints.size()));
  printRatio("fabric_vs_opencv", fabricTwo / mode1);
  printRatio("fabric_one_core_vs_opencv", fabricOne / mode1);
  printRatio("fb_to_mat_vs_copy", fbToMat / copy);
  printRatio("mat_to_fb_vs_copy", matToFb / copy);
  printRatio("fabric_vs_reference", fabricTwo / reference);
  printRatio("mode2_emulated_vs_fabric", mode2 / fabricTwo);
  printRatio("mode2_emulated_vs_copy", mode2 / copy);
  printRatio("fabric_vs_copy", fabricTwo / copy);
  printRatio("fabric_one_core_vs_copy", fabricOne / copy);
  printRatio("fabric_fast_vs_opencv_fast", fabricFast / opencvFast);
  return 0;
}
