// The buffer table, physical mappings through /dev/mem and the driver's kernel
// buffers.
#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>

#include "platform/platform.h"
#include "xlnk-internal.h"

namespace xi = regmap::xlnk;

// Descriptor of /dev/mem, or -1 while it is closed; xlnk_mmap_init opens it on first use and every
// later /dev/mem mapping reuses it.
int fdMem = -1;
// Regions recorded by xlnk_mmap2 take slots from XLNK_FIRST_REGION_SLOT upward, while kernel
// buffers use their driver id as the slot; this index only moves forward, so a region slot freed
// below it is not handed out again.
int currBufIndex = XLNK_FIRST_REGION_SLOT;

// The five arrays are parallel and indexed by slot; a slot is in use exactly when its xlnkBufPool
// entry is non-null.
int cfMapped[XLNK_BUF_TABLE_SIZE];
void* xlnkBufPool[XLNK_BUF_TABLE_SIZE];
unsigned xlnkBufLens[XLNK_BUF_TABLE_SIZE];
unsigned xlnkBufPhyPool[XLNK_BUF_TABLE_SIZE];
bool xlnkBufCallerMapped[XLNK_BUF_TABLE_SIZE];

namespace {

void record_slot(int slot, int kind, void* address, unsigned length, unsigned physical,
                 bool caller_mapped) {
  cfMapped[slot] = kind;
  xlnkBufPool[slot] = address;
  xlnkBufLens[slot] = length;
  xlnkBufPhyPool[slot] = physical;
  xlnkBufCallerMapped[slot] = caller_mapped;
}

// A null address makes the slot free again for next_region_slot and invisible to xlnk_find_slot.
void clear_slot(int slot) {
  record_slot(slot, XLNK_KIND_PLAIN, nullptr, 0, 0, false);
}

// The next free slot for a mapped region, at or above currBufIndex; -1 when the
// table has none left.
int next_region_slot() {
  while (currBufIndex < XLNK_BUF_TABLE_SIZE && xlnkBufPool[currBufIndex] != nullptr) ++currBufIndex;
  return currBufIndex < XLNK_BUF_TABLE_SIZE ? currBufIndex : -1;
}

// Asks the driver to release buffer id; only the low 32 bits of the address travel in the block.
int send_free(uint32_t id, const void* address) {
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, xi::free_buf::kId, id);
  xlnk_block_put32(block, xi::free_buf::kAddress, xlnk_address_word(address));
  return xlnk_send(xi::kFreeBuf, block);
}

}  // namespace

// Linear scan in slot order; a null address falls outside every slot and gives -1.
int xlnk_find_slot(const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (int slot = 0; slot < XLNK_BUF_TABLE_SIZE; ++slot) {
    const auto start = reinterpret_cast<uintptr_t>(xlnkBufPool[slot]);
    // Testing a - start < length avoids computing start + length. Example: a region at 0x1000 of
    // length 0x100 contains 0x10ff but not 0x1100.
    if (start != 0 && start <= a && a - start < xlnkBufLens[slot]) return slot;
  }
  return -1;
}

int xlnk_mmap_init(void) {
  // Opening is idempotent: an open descriptor is returned as it is.
  if (fdMem != -1) return fdMem;
  fdMem = platform::open("/dev/mem", O_RDWR | O_SYNC);
  if (fdMem < 0) {
    fdMem = -1;
    std::fprintf(stderr, "ERROR: /dev/mem can't be opened\n");
  }
  return fdMem;
}

// The descriptor is forgotten with the close, so that a later mapping opens
// /dev/mem again instead of mapping whatever file reuses the number.
void xlnk_mmap_shutdown(void) {
  if (fdMem == -1) return;
  platform::close(fdMem);
  fdMem = -1;
}

void* xlnk_mmap(unsigned physical, unsigned length) {
  // A zero length returns null before /dev/mem is ever opened.
  if (length == 0 || xlnk_mmap_init() < 0) return nullptr;
  void* address =
      platform::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fdMem, physical);
  if (address == MAP_FAILED) {
    std::fprintf(stderr, "ERROR: failed on mmaping physical addr %x\n", physical);
    return nullptr;
  }
  return address;
}

int xlnk_munmap(void* address, unsigned length) {
  // -2 separates rejected arguments from munmap's own -1.
  if (address == nullptr || length == 0) return -2;
  return platform::munmap(address, length);
}

void* xlnk_mmap2(unsigned physical, unsigned length, void* address) {
  if (length == 0) return nullptr;
  const int slot = next_region_slot();
  if (slot < 0) {
    std::fprintf(stderr, "ERROR: buffer table is full, cannot record physical addr %x\n", physical);
    return nullptr;
  }
  const bool caller_mapped = address != nullptr;
  // A caller-mapped region keeps the slot's previous kind, which is XLNK_KIND_PLAIN for a cleared
  // slot, so xlnk_munmap2 never unmaps it.
  int kind = cfMapped[slot];
  if (!caller_mapped) {
    address = xlnk_mmap(physical, length);
    if (address == nullptr) return nullptr;
    kind = XLNK_KIND_DEVMEM;
  }
  record_slot(slot, kind, address, length, physical, caller_mapped);
  // The slot just filled is skipped, so the next search starts past it.
  ++currBufIndex;
  return address;
}

int xlnk_munmap2(void* address) {
  if (address == nullptr) return 0;
  const int slot = xlnk_find_slot(address);
  // Only the exact start of a recorded region above slot 0 is released; an interior or unknown
  // pointer returns its own value as an int.
  if (slot <= 0 || xlnkBufPool[slot] != address) return xlnk_address_result(address);
  int result = xlnk_address_result(address);
  // Only regions mapped here through /dev/mem are unmapped; for the others the slot is just
  // forgotten and the result is the address value.
  if (cfMapped[slot] == XLNK_KIND_DEVMEM) result = xlnk_munmap(address, xlnkBufLens[slot]);
  clear_slot(slot);
  return result;
}

void* xlnkAllocBufInternal(unsigned length, int cacheable) {
  namespace f = xi::alloc;
  if (length == 0) return nullptr;
  uint32_t id = 0;
  uint32_t physical = 0;
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, f::kLength, length);
  // On a 32-bit build the driver writes the id and physical address to these variables; otherwise
  // it returns them in the block, read back after the call.
  if (kXlnkUserAddressFits) {
    xlnk_block_put32(block, f::kIdAddress, xlnk_address_word(&id));
    xlnk_block_put32(block, f::kPhysAddress, xlnk_address_word(&physical));
  }
  xlnk_block_put32(block, f::kCacheable, cacheable != 0 ? 1 : 0);
  const int status = xlnk_send(xi::kAllocBuf, block);
  if (!kXlnkUserAddressFits) {
    id = xlnk_block_get32(block, f::kIdAddress);
    physical = xlnk_block_get32(block, f::kPhysAddress);
  }
  // An id of 0 counts as failure, which is why slot 0 never holds a kernel buffer.
  if (status != 0 || id == 0) return nullptr;
  // The id doubles as the slot, so an id out of range or already in use is released at once rather
  // than overwriting a live entry.
  if (id >= XLNK_BUF_TABLE_SIZE || xlnkBufPool[id] != nullptr) {
    std::fprintf(stderr, "ERROR: buffer id %u has no free slot in the buffer table\n", id);
    send_free(id, nullptr);
    return nullptr;
  }
  void* address = platform::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_LOCKED,
                                 xlnkFileHandle, static_cast<off_t>(id) << xi::kBufferIdShift);
  if (address == MAP_FAILED) {
    send_free(id, nullptr);  // the driver's buffer would otherwise stay allocated
    return nullptr;
  }
  record_slot(static_cast<int>(id), cacheable != 0 ? XLNK_KIND_CACHEABLE : XLNK_KIND_PLAIN, address,
              length, physical, false);
  return address;
}

void* xlnkAllocBuf(int length) {
  return xlnkAllocBufInternal(static_cast<unsigned>(length), 1);
}

int xlnkFreeBuf(void* address) {
  const int slot = xlnk_find_slot(address);
  if (slot <= 0 || xlnkBufPool[slot] != address) return xlnk_address_result(address);
  // The mapping is removed before the driver is told to free the buffer behind it.
  if (!xlnkBufCallerMapped[slot]) platform::munmap(address, xlnkBufLens[slot]);
  const int result = send_free(static_cast<uint32_t>(slot), address);
  clear_slot(slot);
  return result;
}

unsigned xlnkGetBufPhyAddr(void* address) {
  if (address == nullptr) return 0;
  const int slot = xlnk_find_slot(address);
  if (slot < 0) return 0;
  // The physical address is the region's base plus the offset: a region with physical base
  // 0x20000000 maps address start+0x40 to 0x20000040.
  const auto offset =
      reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(xlnkBufPool[slot]);
  return static_cast<unsigned>(offset) + xlnkBufPhyPool[slot];
}

unsigned xlnkGetBufPhyAddrAndCacheable(void* address, int* cacheable) {
  if (address == nullptr) return 0;
  const int slot = xlnk_find_slot(address);
  if (slot < 0) return 0;
  *cacheable = cfMapped[slot] == XLNK_KIND_CACHEABLE ? 1 : 0;
  return xlnkGetBufPhyAddr(address);
}

void* xlnkMmap(void* address, unsigned length, unsigned offset) {
  // Returns null when the driver handle is closed or the mapping fails.
  if (xlnkFileHandle < 0) return nullptr;
  void* mapped = platform::mmap(address, length, PROT_READ | PROT_WRITE, MAP_SHARED, xlnkFileHandle,
                                static_cast<off_t>(offset));
  return mapped == MAP_FAILED ? nullptr : mapped;
}
