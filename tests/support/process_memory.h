// The memory of a program under test: what it keeps resident, and a run without the
// address sanitizer's quarantine, so that what it keeps is all that grows.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/slow_build.h"

namespace fctest {

// The address sanitizer holds freed blocks back from reuse (its quarantine), so that
// under it every block freed and allocated again would read as growth. A program
// started after this call runs without one: resident memory then grows only with what
// it keeps.
inline void without_quarantine() {
  if (!kAddressSanitizer) return;
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string value = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  value += "quarantine_size_mb=0";
  ::setenv("ASAN_OPTIONS", value.c_str(), 1);
}

// Resident memory of a process in KiB, or -1.
inline long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = -1;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1;
}

}  // namespace fctest
