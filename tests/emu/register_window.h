// A register window of the emulated board, mapped through /dev/mem and accessed with
// the seam's 32-bit reads and writes, as the product does.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>

#include <cstdint>

#include "platform/platform.h"

namespace fctest {

class RegisterWindow {
 public:
  explicit RegisterWindow(uint32_t physical, size_t size = 0x10000) : size_(size) {
    const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
    void* p = platform::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, physical);
    platform::close(fd);
    base_ = p == MAP_FAILED ? nullptr : static_cast<volatile uint8_t*>(p);
  }
  ~RegisterWindow() {
    if (base_ != nullptr) platform::munmap(const_cast<uint8_t*>(base_), size_);
  }
  RegisterWindow(const RegisterWindow&) = delete;
  RegisterWindow& operator=(const RegisterWindow&) = delete;

  bool mapped() const { return base_ != nullptr; }
  uint32_t read(uint32_t offset) const { return platform::read32(base_ + offset); }
  void write(uint32_t offset, uint32_t value) const { platform::write32(base_ + offset, value); }

 private:
  volatile uint8_t* base_ = nullptr;
  size_t size_;
};

}  // namespace fctest
