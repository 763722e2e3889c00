#include "input_config.h"

#include <filesystem>
#include <system_error>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

namespace emu {

std::optional<InputConfig> input_for_file(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  if (cv::haveImageReader(path) && !cv::imread(path, cv::IMREAD_COLOR).empty())
    return InputConfig{InputConfig::Kind::Picture, path};
  cv::VideoCapture video(path);
  cv::Mat frame;
  if (video.isOpened() && video.read(frame) && !frame.empty())
    return InputConfig{InputConfig::Kind::Video, path};
  return std::nullopt;
}

std::optional<InputConfig> parse_input(const std::string& text) {
  if (text == "pattern") return InputConfig{InputConfig::Kind::Pattern, {}};
  if (text == "none") return InputConfig{InputConfig::Kind::None, {}};
  return input_for_file(text);
}

}  // namespace emu
