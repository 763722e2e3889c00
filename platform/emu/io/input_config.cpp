/*
 * Turns an input setting's text into an InputConfig, classifying a file by what the media
 * functions can make of it.
 */
#include "input_config.h"

#include <filesystem>
#include <system_error>

#include "media_files.h"

namespace emu {

std::optional<InputConfig> input_for_file(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const MediaFiles& media = media_files();
  if (!media.installed()) return std::nullopt;
  // Picture is tried first, so a file readable as both is a picture.
  if (!media.read_picture(path).empty()) return InputConfig{InputConfig::Kind::Picture, path};
  cv::Mat frame;
  // A video must yield a frame, not merely open.
  if (auto video = media.open_video(path); video && video->read(frame))
    return InputConfig{InputConfig::Kind::Video, path};
  return std::nullopt;
}

std::optional<InputConfig> parse_input(const std::string& text) {
  if (text == "pattern") return InputConfig{InputConfig::Kind::Pattern, {}};
  if (text == "none") return InputConfig{InputConfig::Kind::None, {}};
  return input_for_file(text);
}

}  // namespace emu
