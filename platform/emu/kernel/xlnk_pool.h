// The data-mover driver's physically contiguous memory: first-fit page runs in a
// fixed range of emulated DDR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace emu {

class XlnkPool {
 public:
  XlnkPool(uint32_t base, uint32_t size) : base_(base), size_(size) {}

  // Physical address of a new run of at least length bytes, or 0 when none is left.
  uint32_t allocate(uint32_t length);
  // Returns the run that starts at physical; false when there is none.
  bool release(uint32_t physical);
  size_t live() const { return runs_.size(); }

 private:
  uint32_t base_;
  uint32_t size_;
  std::map<uint32_t, uint32_t> runs_;  // start -> page-rounded length
};

}  // namespace emu
