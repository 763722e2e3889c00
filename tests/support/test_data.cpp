/*
 * Builds paths to sample files and built programs from folders fixed at build time, lists the
 * sample pictures, reads whole files, and forms the command or argument words that run a program,
 * put behind the emulator when one is configured.
 */
#include "support/test_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fctest {

std::string sample(const std::string& name) {
  return std::string(FASTCORNER_SAMPLE_DATA) + "/" + name;
}

std::vector<std::string> sample_pictures() {
  std::vector<std::string> out;
  // With the error code, a missing or unreadable folder gives an empty list instead of throwing.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(FASTCORNER_SAMPLE_DATA, ec)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".jpg" || ext == ".png" || ext == ".bmp" || ext == ".tif")
      out.push_back(entry.path().string());
  }
  // Sorted so that the order does not follow the folder's listing order.
  std::sort(out.begin(), out.end());
  return out;
}

std::string binary(const std::string& name) {
  return std::string(FASTCORNER_BINARY_DIR) + "/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> program_runner() {
  std::vector<std::string> words;
#ifdef FASTCORNER_EMULATOR
  // Split on whitespace, so each space-separated part becomes its own word.
  std::istringstream command(FASTCORNER_EMULATOR);
  for (std::string word; command >> word;) words.push_back(word);
#endif
  return words;
}

std::string program_command(const std::string& name) {
#ifdef FASTCORNER_EMULATOR
  return std::string(FASTCORNER_EMULATOR) + " " + binary(name);
#else
  return binary(name);
#endif
}

}  // namespace fctest
