// Where tests find real pictures and videos, and the programs the build made.
#pragma once

#include <string>
#include <vector>

namespace fctest {

// A file of the sample data folder (photographs and short videos), by name.
std::string sample(const std::string& name);
// Every picture of the sample data folder that OpenCV can read.
std::vector<std::string> sample_pictures();
// A program of the build tree, by name.
std::string binary(const std::string& name);
// The shell command that runs a program of the build tree: its path, behind the
// emulator where the tests run under user-mode emulation of another processor.
std::string program_command(const std::string& name);
// The words that go before a program's path to run it: the emulator and its options
// under user-mode emulation, none otherwise.
std::vector<std::string> program_runner();
// The bytes of a file; empty where it cannot be read.
std::string read_file(const std::string& path);

}  // namespace fctest
