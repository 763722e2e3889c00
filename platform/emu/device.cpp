/*
 * Reports each unimplemented register offset to stderr once per device, remembering the offsets
 * already reported.
 */
#include "device.h"

#include <cstdio>

namespace emu {

void Device::unimplemented(const char* access, uint32_t offset) {
  if (!reported_.insert(offset).second) return;
  std::fprintf(stderr, "emu: %s: %s of unimplemented register at offset 0x%03x\n", name_.c_str(),
               access, offset);
}

}  // namespace emu
