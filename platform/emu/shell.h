// The few shell commands the product runs, with the exit statuses and messages of
// the board's busybox shell. Anything else is refused with status 127.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "event_log.h"
#include "file_namespace.h"

namespace emu {

class Shell {
 public:
  // A kernel module's load: 0 on success, else an errno value insmod reports.
  using ModuleLoader = std::function<int()>;
  // What `mdev -s` does: create the device nodes of devices the kernel knows.
  using DeviceScan = std::function<void()>;

  Shell(FileNamespace& files, EventLog& log) : files_(files), log_(log) {}

  void add_module(const std::string& path, ModuleLoader load);
  bool module_loaded(const std::string& path) const { return loaded_.count(path) != 0; }
  // Adds what a driver does at `mdev -s`; the number returned takes it out again
  // when the driver goes before the board.
  int add_device_scan(DeviceScan scan) {
    scans_.emplace(next_scan_, std::move(scan));
    return next_scan_++;
  }
  void remove_device_scan(int number) { scans_.erase(number); }

  // Runs a command line; returns the wait status, as system(3) does.
  int run(const std::string& command);

 private:
  int run_simple(const std::vector<std::string>& words);
  int insmod(const std::vector<std::string>& words);
  int cat(const std::vector<std::string>& words);
  int test(const std::vector<std::string>& words);
  int touch(const std::vector<std::string>& words);
  int rm(const std::vector<std::string>& words);
  int mdev(const std::vector<std::string>& words);

  FileNamespace& files_;
  EventLog& log_;
  std::map<std::string, ModuleLoader> modules_;
  std::set<std::string> loaded_;
  std::map<int, DeviceScan> scans_;
  int next_scan_ = 0;
};

}  // namespace emu
