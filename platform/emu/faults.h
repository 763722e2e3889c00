// Faults a test or the launcher can inject into the emulated board. Hardware that
// would hang keeps the product waiting, as on the board.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace emu {

struct Faults {
  // Index (0..2) of the frame-buffer module's sysfs attribute that does not appear
  // when the module loads; -1 for none.
  int missing_sysfs_attribute = -1;
  // Opening /dev/mem fails with EACCES, as for a process without the right.
  bool devmem_refused = false;
  // Physical ranges [first, first + size) whose /dev/mem mapping fails with EPERM.
  std::vector<std::pair<uint32_t, uint32_t>> refused_mappings;
  // No data-mover driver: /dev/xlnk does not exist.
  bool no_xlnk = false;
  // The registration marker /xlnk_reg_done is present when the board starts.
  bool marker_present = false;
  // The HDMI input never reports ready.
  bool input_never_ready = false;
  // The video DMA read channel reports error bits once it has run.
  bool vdma_error_bits = false;
  // The pixel clock generator never reports running.
  bool clock_never_locks = false;
  // A video DMA channel reset never completes.
  bool vdma_reset_stuck = false;
  // A started video DMA channel stays halted.
  bool vdma_stays_halted = false;
  // Allocations of the accelerator runtime's requests that succeed before memory
  // runs out and every later one fails; -1: memory never runs out.
  long request_allocations = -1;

  bool mapping_refused(uint64_t physical, uint64_t length) const {
    for (const auto& [first, size] : refused_mappings)
      if (physical < uint64_t{first} + size && uint64_t{first} < physical + length) return true;
    return false;
  }
};

}  // namespace emu
