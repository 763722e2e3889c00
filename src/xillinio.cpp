/*
 * Maps physical register windows from /dev/mem and accesses them by physical base plus offset. The
 * descriptor and the map from base to CPU address and size are static, so every instance shares
 * them. The descriptor is opened on the first mapAddAddr and then reused. A base must be mapped
 * before it is read or written, and releaseAll closes everything; a later mapAddAddr opens the
 * device again.
 */
#include "xillinio.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"

int xil_lin_io::fd = -1;
// The map is allocated once and never deleted, so it outlives the destruction of other statics.
std::map<uint32_t, std::pair<uintptr_t, uint32_t>>& xil_lin_io::pToV =
    *new std::map<uint32_t, std::pair<uintptr_t, uint32_t>>;

xil_lin_io::~xil_lin_io() {
  releaseAll();
}

int xil_lin_io::mapAddAddr(unsigned int physBase, unsigned int size) {
  if (fd <= 0) {
    fd = platform::open("/dev/mem", O_RDWR);
    if (fd <= 0) {
      std::printf("Couldn't open /dev/mem\n");
      return 1;
    }
  }
  // A second mapping of the same base is refused, and the first window stays.
  if (pToV.count(physBase) != 0) {
    std::printf("Already mapped\n");
    return 1;
  }
  void* address = platform::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                                 static_cast<off_t>(physBase));
  if (address == MAP_FAILED) {
    std::printf("VirtualAddress mapping for absolute memory access failed.\n");
    return 1;
  }
  // The size is kept because munmap needs it.
  pToV[physBase] = {reinterpret_cast<uintptr_t>(address), size};
  return 0;
}

uintptr_t xil_lin_io::getVirtAddr(unsigned int physBase) const {
  auto it = pToV.find(physBase);
  return it == pToV.end() ? 0 : it->second.first;
}

void xil_lin_io::printMap() const {
  for (const auto& [phys, window] : pToV)
    std::printf("physAddr : 0x%08x virtAddr : 0x%08" PRIxPTR " sizeByte : %u\n", phys, window.first,
                window.second);
}

// A base that was never mapped has no window: reads give 0 and writes are dropped.
uint32_t xil_lin_io::Xil_In32(unsigned int physBase, unsigned int offset) {
  auto it = pToV.find(physBase);
  if (it == pToV.end()) return 0;
  return platform::read32(reinterpret_cast<const volatile void*>(it->second.first + offset));
}

void xil_lin_io::Xil_Out32(unsigned int physBase, unsigned int offset, unsigned int value) {
  auto it = pToV.find(physBase);
  if (it == pToV.end()) return;
  platform::write32(reinterpret_cast<volatile void*>(it->second.first + offset), value);
}

void xil_lin_io::releaseAll() {
  if (fd > 0) {
    platform::close(fd);
    fd = -1;
  }
  for (const auto& [phys, window] : pToV)
    platform::munmap(reinterpret_cast<void*>(window.first), window.second);
  // After the clear, every lookup misses until windows are mapped again.
  pToV.clear();
}
