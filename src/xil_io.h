// 32-bit register access at a mapped register address (a window base handed out by
// the address map plus a register offset), through the platform seam.
#pragma once

#include <cstdint>

#include "platform/platform.h"

inline uint32_t Xil_In32(uintptr_t address) {
  return platform::read32(reinterpret_cast<const volatile void*>(address));
}

inline void Xil_Out32(uintptr_t address, uint32_t value) {
  platform::write32(reinterpret_cast<volatile void*>(address), value);
}
