// A window of plain 32-bit registers that keep what is written: the stand-in for a
// core whose behaviour nothing on the board depends on.
#pragma once

#include <cstdint>
#include <vector>

#include "../device.h"

namespace emu {

class RegisterFile final : public Device {
 public:
  RegisterFile(std::string name, uint32_t size) : Device(std::move(name)), words_(size / 4) {}

  uint32_t read(uint32_t offset) override {
    return offset / 4 < words_.size() ? words_[offset / 4] : 0;
  }
  void write(uint32_t offset, uint32_t value) override {
    if (offset / 4 < words_.size()) words_[offset / 4] = value;
  }
  void reset() override { std::fill(words_.begin(), words_.end(), 0); }

 private:
  std::vector<uint32_t> words_;
};

}  // namespace emu
