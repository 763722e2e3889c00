// Register windows of registered devices, through their UIO device files.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "xlnk-internal.h"

namespace {

constexpr uint32_t kInterruptEnable = 1;
// Clears the low two bits so every access is word-aligned: offset 0x13 becomes 0x10.
constexpr unsigned kRegisterAlignMask = ~3u;

// Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192 and 0 stays 0.
size_t page_round_up(unsigned size) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

// The physical base is unused and the window is mapped from offset 0 of the UIO file. On failure
// this returns MAP_FAILED, not null. After a failed mmap the descriptor stays open for the caller
// to close.
void* xlnkUioMap2(int device_number, unsigned, unsigned size, int* descriptor) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/uio%d", device_number);
  *descriptor = platform::open(path, O_RDWR | O_SYNC);
  if (*descriptor < 0) {
    std::fprintf(stderr, "ERROR: File %s open error\n", path);
    return MAP_FAILED;
  }
  void* address = platform::mmap(nullptr, page_round_up(size), PROT_READ | PROT_WRITE,
                                 MAP_SHARED | MAP_LOCKED, *descriptor, 0);
  if (address == MAP_FAILED) {
    std::fprintf(stderr, "ERROR: mmap %s failed\n", path);
  } else {
    // Interrupts are enabled only once the window is mapped, and that write's result is ignored.
    xlnkUioEnableIntr(*descriptor);
  }
  return address;
}

// The descriptor is not needed once the window is mapped, nor kept when it is not.
void* xlnkUioMap(int device_number, unsigned physical_base, unsigned size) {
  int descriptor = -1;
  void* address = xlnkUioMap2(device_number, physical_base, size, &descriptor);
  if (descriptor >= 0) platform::close(descriptor);
  return address;
}

int xlnkUioUnMap(void* address, unsigned size) {
  return platform::munmap(address, page_round_up(size));
}

int xlnkUioUnMap2(void* address, unsigned size, int descriptor) {
  // A descriptor of -1 means none is open, so none is closed.
  if (descriptor != -1) platform::close(descriptor);
  return xlnkUioUnMap(address, size);
}

int xlnkUioWaitIntr(int descriptor) {
  uint32_t events = 0;
  // Blocks until the device reports an interrupt. The word read is discarded and only the byte
  // count or error is returned.
  return static_cast<int>(platform::read(descriptor, &events, sizeof events));
}

int xlnkUioEnableIntr(int descriptor) {
  const uint32_t enable = kInterruptEnable;
  return static_cast<int>(platform::write(descriptor, &enable, sizeof enable));
}

void xlnkUioWrite32(void* base, unsigned offset, unsigned value) {
  // With a null base, writes are dropped and reads return 0.
  if (base == nullptr) return;
  platform::write32(static_cast<uint8_t*>(base) + (offset & kRegisterAlignMask), value);
}

unsigned xlnkUioRead32(void* base, unsigned offset) {
  if (base == nullptr) return 0;
  return platform::read32(static_cast<uint8_t*>(base) + (offset & kRegisterAlignMask));
}
