// Picture and video files and PNG output for the HDMI source and the monitor.
//
// Reading and writing them needs OpenCV's image codecs and video input, which every
// program that loads them pays for at start-up (hundreds of shared libraries). They
// live in the fc_emu_media object library, which installs its functions here when a
// program links it; a program without it still has the test scene and the monitor's
// pictures in memory.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace emu {

// A video file, frame by frame.
class VideoReader {
 public:
  virtual ~VideoReader() = default;
  // The next frame (8-bit, any channel count); false at the end.
  virtual bool read(cv::Mat& frame) = 0;
  // Back to the first frame.
  virtual void rewind() = 0;
  // Frames per second as the file says; 0 when it does not.
  virtual double fps() const = 0;
};

struct MediaFiles {
  // The picture in a file, 8-bit BGR; empty when it cannot be read.
  cv::Mat (*read_picture)(const std::string& path) = nullptr;
  // A video file opened for reading, or null.
  std::unique_ptr<VideoReader> (*open_video)(const std::string& path) = nullptr;
  // Writes a BGR picture as a PNG file; false when it cannot.
  bool (*write_png)(const std::string& path, const cv::Mat& picture) = nullptr;

  bool installed() const { return read_picture != nullptr; }
};

// The functions of fc_emu_media, or none when the program does not link it.
MediaFiles& media_files();

}  // namespace emu
