// fastcorner-frame --path {opencv|hw-reference|fabric} IN OUT.png
//
// Scales the picture IN to 1280 x 720 (a picture of that size is used as it is),
// packs it into a frame as the software path does, applies one corner-overlay path
// and writes the resulting frame, unpacked, as a PNG. Prints the number of corners
// where the path reports one.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <opencv2/imgcodecs.hpp>

#include "emu/fabric/fast_corner_overlay.h"
#include "my_ocv_hw.h"
#include "my_ocv_sw.h"
#include "pixel/frame_picture.h"

namespace {

using pixel::kFrameCols;
using pixel::kFrameRows;

// Mode 1 of the demonstrator: unpack, OpenCV overlay, pack.
int opencvPath(std::vector<uint16_t>& in, std::vector<uint16_t>& out) {
  cv::Mat src(kFrameRows, kFrameCols, CV_8UC3);
  cv::Mat dst(kFrameRows, kFrameCols, CV_8UC3);
  ocvFbToMat(in.data(), kFrameRows, kFrameCols, kFrameCols, &src);
  const int corners = ocvSwFastCorner(&src, &dst);
  ocvMatToFb(out.data(), kFrameRows, kFrameCols, kFrameCols, &dst);
  return corners;
}

bool writePng(const std::string& path, const std::vector<uint16_t>& frame) {
  std::vector<uchar> png;
  if (!cv::imencode(".png", pixel::frameToPicture(frame.data()), png)) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Applies one corner-overlay path to a picture scaled to 1280 x 720 and writes the "
      "resulting frame as PNG."};
  std::string path;
  std::string input;
  std::string output;
  app.add_option("--path", path,
                 "opencv: the software path (mode 1); hw-reference: the hardware function "
                 "built for the processor; fabric: the emulated accelerator")
      ->required()
      ->check(CLI::IsMember({"opencv", "hw-reference", "fabric"}));
  app.add_option("IN", input, "picture to read (any format OpenCV reads)")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("OUT", output, "PNG file to write")->required();
  CLI11_PARSE(app, argc, argv);

  std::vector<uint16_t> in;
  if (!pixel::loadFrame(input, in)) {
    std::fprintf(stderr, "fastcorner-frame: cannot read '%s' as a picture\n", input.c_str());
    return 1;
  }
  std::vector<uint16_t> out(pixel::kFramePixels);
  if (path == "opencv") {
    std::printf("corners %d\n", opencvPath(in, out));
  } else if (path == "hw-reference") {
    cvHwFastCorner(in.data(), out.data());
  } else {
    std::printf("corners %d\n", fabric::fast_corner_overlay(in.data(), out.data()));
  }
  if (!writePng(output, out)) {
    std::fprintf(stderr, "fastcorner-frame: cannot write '%s'\n", output.c_str());
    return 1;
  }
  return 0;
}
