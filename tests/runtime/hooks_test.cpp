// The start and stop hooks in a program of their own: the start hook runs after the
// program's other static initialisers and before main; the stop hook runs at every
// orderly end, a signal included, and leaves the emulated driver as it found it.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/test_data.h"

namespace {

struct Outcome {
  std::string output;  // standard output and standard error, in order
  int status;
};

Outcome run(const std::string& how) {
  std::string command;
  for (const std::string& word : fctest::program_runner()) command += word + " ";
  command += std::string(HOOKS_PROGRAM) + " " + how + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Outcome result{"", -1};
  if (pipe == nullptr) return result;
  char buffer[256];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

const char* const kBeforeMain =
    "a library's static initialiser saw the runtime closed\n"
    "main: 3 devices registered, marker present, windows mapped\n";
const char* const kAfterStop =
    "after the stop hook: 0 devices registered, marker absent, 1 driver reset\n";

TEST(Hooks, OpenBeforeMain_ClosedAtEveryOrderlyEnd) {
  struct Case {
    const char* how;
    int status;
    std::string between;  // what the program says between main and the stop hook
  };
  const Case cases[] = {
      {"return", 0, ""},
      {"exit", 3, ""},
      {"signal", 255, "Application Terminated by User\n"},
      {"frame", 0, "frame: 1843200 bytes received\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.how);
    EXPECT_EQ(r.status, c.status) << c.how;
    EXPECT_EQ(r.output, kBeforeMain + c.between + kAfterStop) << c.how;
  }
}

}  // namespace
