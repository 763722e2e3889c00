#include "xlnk-perf.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>

#include "platform/platform.h"
#include "regmap/global_timer.h"

namespace gt = regmap::global_timer;

namespace {

// Until the timer is mapped, the three registers are this one word.
volatile uint32_t placeholder = 0;

}  // namespace

volatile uint32_t* counterVirtAddr = &placeholder;
volatile uint32_t* counterUpperVirtAddr = &placeholder;
volatile uint32_t* counterControlVirtAddr = &placeholder;

void xlnkCounterMap(void) {
  const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
  if (fd < 0) {
    std::fprintf(stderr, "ERROR: /dev/mem can't be opened\n");
    return;
  }
  void* page = platform::mmap(nullptr, gt::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                              gt::kPagePhysical);
  if (page == MAP_FAILED) {
    std::fprintf(stderr, "ERROR: mmap() for accessing SoC clock failed\n");
    platform::close(fd);
    return;
  }
  platform::close(fd);
  auto* base = static_cast<volatile uint8_t*>(page);
  counterVirtAddr =
      static_cast<volatile uint32_t*>(static_cast<volatile void*>(base + gt::kCountLow));
  counterUpperVirtAddr =
      static_cast<volatile uint32_t*>(static_cast<volatile void*>(base + gt::kCountHigh));
  counterControlVirtAddr =
      static_cast<volatile uint32_t*>(static_cast<volatile void*>(base + gt::kControl));
}

unsigned xlnkGetGlobalCounter(void) {
  return platform::read32(counterVirtAddr) * 2u;
}

// The high word is read on both sides of the low word, so a carry out of the low
// word between the reads cannot produce a reading off by 2^33.
unsigned long long xlnkGetGlobalCounter64(void) {
  uint32_t high = platform::read32(counterUpperVirtAddr);
  uint32_t low = 0;
  for (;;) {
    low = platform::read32(counterVirtAddr);
    const uint32_t again = platform::read32(counterUpperVirtAddr);
    if (again == high) break;
    high = again;
  }
  return ((static_cast<unsigned long long>(high) << 32) + low) * 2ull;
}

void xlnkSetGlobalCounter(unsigned low, unsigned high) {
  platform::write32(counterUpperVirtAddr, high);
  platform::write32(counterVirtAddr, low);
  platform::write32(counterControlVirtAddr, gt::kControlTimerEnable);
}
