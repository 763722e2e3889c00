/*
 * Hands out page-rounded runs, first fit, from one address range, keeping the live runs in a map
 * sorted by start.
 */
#include "xlnk_pool.h"

#include "../ddr_layout.h"

namespace emu {

uint32_t XlnkPool::allocate(uint32_t length) {
  if (length == 0 || length > size_) return 0;
  const uint32_t span = (length + layout::kPageSize - 1) & ~(layout::kPageSize - 1);
  uint64_t candidate = base_;
  for (const auto& [start, run] : runs_) {
    // The candidate jumps past each run, in address order, until the gap before the next run fits.
    if (candidate + span <= start) break;
    candidate = uint64_t{start} + run;
  }
  if (candidate + span > uint64_t{base_} + size_) return 0;
  runs_[static_cast<uint32_t>(candidate)] = span;
  return static_cast<uint32_t>(candidate);
}

bool XlnkPool::release(uint32_t physical) {
  return runs_.erase(physical) > 0;
}

}  // namespace emu
