// What the session tests of the launcher share: the program's fixed texts, a run on
// the emulated board without settling delays, and the state report it leaves.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session.h"
#include "support/test_data.h"

namespace fctest {

inline const std::string kMenu =
    "Running choices :\n0 : pass through\n1 : OpenCV\n2 :\xC2\xA0HW accelerated CV\n"
    "3 : getFPS\n4 : quit\n";

inline const std::string kIllegalAccess =
    "ERROR: application performed illegal memory access and is being terminated\n";

// A file in the test's temporary folder, removed when the value goes.
struct TempFile {
  explicit TempFile(const std::string& name)
      : path(testing::TempDir() + "/" + name + "-" + std::to_string(::getpid())) {}
  ~TempFile() {
    std::remove(path.c_str());
    std::remove((path + ".part").c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  std::string text() const {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string path;
};

// The launcher with the given options and no settling delays, driven by `script`.
SessionResult run_launcher(const std::vector<std::string>& args, const std::vector<Step>& script,
                           std::chrono::milliseconds limit = std::chrono::seconds(60));

// The value of a "name: value" line of a report, or "" when there is none.
inline std::string report_value(const std::string& report, const std::string& name) {
  const std::string key = name + ": ";
  size_t at = report.rfind("\n" + key);
  at = report.compare(0, key.size(), key) == 0 ? 0 : at == std::string::npos ? at : at + 1;
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return report.substr(start, report.find('\n', start) - start);
}

// A state report of a run that ended in order: nothing is left registered or open on
// the board but what the runtime keeps to the end, the global timer's page and the
// /dev/mem it came from; the driver was reset once.
void expect_board_clean(const std::string& report, const std::string& what);

}  // namespace fctest
