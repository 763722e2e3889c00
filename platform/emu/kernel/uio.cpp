/*
 * Emulates a UIO device file whose state sits under one mutex. A read blocks on a condition
 * variable until the interrupt count differs from the one the open file last saw. A write sets or
 * clears the interrupt enable, and mmap maps the register window. raise_interrupt counts an event
 * and masks the line, so the owner must write a nonzero word again before the next one counts.
 * shutdown wakes every waiting reader with EIO.
 */
#include "uio.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "../board.h"
#include "../ddr_layout.h"

namespace emu {

namespace {

constexpr size_t kWord = sizeof(uint32_t);

}  // namespace

// Each open file remembers, in its position, the event count its last read
// returned; a read blocks until the device's count differs.
ssize_t UioDevice::read(OpenFile& file, void* buffer, size_t count) {
  if (count != kWord) return -EINVAL;
  std::unique_lock<std::mutex> lock(mutex_);
  // For example, a file whose position is 3 waits while the count is 3, and it returns 4 after the
  // next counted interrupt.
  const auto seen = static_cast<uint32_t>(file.position);
  changed_.wait(lock, [&] { return gone_ || events_ != seen; });
  if (gone_) return -EIO;
  std::memcpy(buffer, &events_, kWord);
  file.position = static_cast<off_t>(events_);
  return static_cast<ssize_t>(kWord);
}

ssize_t UioDevice::write(OpenFile&, const void* buffer, size_t count) {
  if (count != kWord) return -EINVAL;
  uint32_t value = 0;
  std::memcpy(&value, buffer, kWord);
  std::lock_guard<std::mutex> lock(mutex_);
  enabled_ = value != 0;
  return static_cast<ssize_t>(kWord);
}

void* UioDevice::mmap(OpenFile&, size_t length, int prot, int flags, off_t offset) {
  const size_t window = (size_ + layout::kPageSize - 1) & ~size_t{layout::kPageSize - 1};
  if (offset != 0 || (flags & MAP_SHARED) == 0 || length > window) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  return board_.map_physical(physical_, length, prot);
}

void UioDevice::raise_interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!enabled_) return;
  enabled_ = false;
  ++events_;
  changed_.notify_all();
}

void UioDevice::shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  gone_ = true;
  changed_.notify_all();
}

bool UioDevice::interrupt_enabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

uint32_t UioDevice::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

}  // namespace emu
