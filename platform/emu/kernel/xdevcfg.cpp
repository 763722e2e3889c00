/*
 * Gathers one bitstream per open-write-close: open empties the pending bytes, each write appends
 * all it is given, and release moves them into the last configuration and counts a load, even when
 * nothing was written.
 */
#include "xdevcfg.h"

namespace emu {

int FpgaConfigPort::open(OpenFile&) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.clear();
  return 0;
}

ssize_t FpgaConfigPort::write(OpenFile&, const void* buffer, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.append(static_cast<const char*>(buffer), count);
  return static_cast<ssize_t>(count);
}

void FpgaConfigPort::release(OpenFile&) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_ = std::move(pending_);
  pending_.clear();
  ++loads_;
}

std::string FpgaConfigPort::last_bitstream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

int FpgaConfigPort::loads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_;
}

}  // namespace emu
