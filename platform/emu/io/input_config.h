// What is connected to the emulated board's HDMI input.
#pragma once

#include <optional>
#include <string>

namespace emu {

struct InputConfig {
  enum class Kind {
    Pattern,  // a synthetic moving scene with plenty of corners
    Picture,  // a still picture, repeated
    Video,    // a video file, looped
    None,     // nothing connected: the input never reports ready
  };
  Kind kind = Kind::Pattern;
  std::string path;  // the picture or video file
};

// A picture when the file reads as one, else a video when it opens and yields a frame;
// nothing when it is neither (or the program lacks the media functions of
// fc_emu_media).
std::optional<InputConfig> input_for_file(const std::string& path);

// "pattern", "none", or a picture or video file.
std::optional<InputConfig> parse_input(const std::string& text);

}  // namespace emu
