/*
 * Registers a module with the board's shell; loading it publishes one sysfs attribute per frame
 * buffer holding its physical address in hex.
 */
#include "fbpool.h"

#include <cstdio>
#include <string>

#include "../ddr_layout.h"

namespace emu {

Fbpool::Fbpool(Board& board) : board_(board) {
  board_.shell().add_module(kModulePath, [this] { return load(); });
}

uint32_t Fbpool::frame_physical(int index) {
  return layout::kFbpoolBase + static_cast<uint32_t>(index) * layout::kFrameBytes;
}

int Fbpool::load() {
  for (int i = 0; i < layout::kFrameCount; ++i) {
    // The fault setting may name one index whose attribute is left out.
    if (i == board_.faults().missing_sysfs_attribute) continue;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x\n", frame_physical(i));
    board_.files().add(kAttributePrefix + std::to_string(i), std::make_shared<RegularFile>(text));
  }
  loaded_ = true;
  return 0;
}

}  // namespace emu
