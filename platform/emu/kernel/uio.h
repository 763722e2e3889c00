// A UIO device file /dev/uioN: mmap of the device's register window at offset 0, a
// 4-byte write of 1 (or 0) to enable (or disable) its interrupt, and a blocking
// 4-byte read that returns the interrupt count once it has changed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "../file_namespace.h"

namespace emu {

class Board;

class UioDevice final : public FileNode {
 public:
  UioDevice(Board& board, uint32_t physical, uint32_t size)
      : board_(board), physical_(physical), size_(size) {}

  ssize_t read(OpenFile& file, void* buffer, size_t count) override;
  ssize_t write(OpenFile& file, const void* buffer, size_t count) override;
  void* mmap(OpenFile& file, size_t length, int prot, int flags, off_t offset) override;

  // The device raises its interrupt: counted when enabled, after which the line
  // stays masked until the owner enables it again.
  void raise_interrupt();
  // Wakes blocked readers with an error; the device is going away.
  void shutdown();

  bool interrupt_enabled() const;
  uint32_t events() const;
  uint32_t physical() const { return physical_; }
  uint32_t size() const { return size_; }

 private:
  Board& board_;
  const uint32_t physical_;
  const uint32_t size_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool enabled_ = false;
  bool gone_ = false;
  uint32_t events_ = 0;
};

}  // namespace emu
