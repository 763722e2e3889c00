// What the kernel-interface files share: filling, reading and sending driver
// argument blocks, and the buffer table's private bookkeeping.
#pragma once

#include <cstdint>
#include <cstring>

#include "regmap/xlnk_ioctl.h"
#include "xlnk-core.h"

static_assert(sizeof(xlnk_ioctl_block_t) == regmap::xlnk::kBlockSize, "88-byte blocks");

inline void xlnk_block_put32(xlnk_ioctl_block_t& block, uint32_t offset, uint32_t value) {
  std::memcpy(block.bytes + offset, &value, sizeof value);
}

inline uint32_t xlnk_block_get32(const xlnk_ioctl_block_t& block, uint32_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, block.bytes + offset, sizeof value);
  return value;
}

// Copies a name into a field of size bytes, always NUL-terminated.
inline void xlnk_block_put_name(xlnk_ioctl_block_t& block, uint32_t offset, uint32_t size,
                                const char* name) {
  const size_t length = name == nullptr ? 0 : strnlen(name, size - 1);
  if (length > 0) std::memcpy(block.bytes + offset, name, length);
  block.bytes[offset + length] = 0;
}

// A CPU address in a 32-bit field. On the board that is the address; a 64-bit
// host sends its low 32 bits, which the driver only records.
inline uint32_t xlnk_address_word(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

// Sends one request on the driver handle; the driver's result.
int xlnk_send(unsigned long request, xlnk_ioctl_block_t& block);

// Whether the answer words of an allocation can be given to the driver by address.
constexpr bool kXlnkUserAddressFits = sizeof(void*) == sizeof(uint32_t);

// Slots whose region the caller mapped itself (recorded with its own address):
// the table forgets them but never unmaps them.
extern bool xlnkBufCallerMapped[XLNK_BUF_TABLE_SIZE];

// The address value that the free and unmap calls return when they do nothing.
inline int xlnk_address_result(const void* address) {
  return static_cast<int>(reinterpret_cast<intptr_t>(address));
}

// The first slot whose region contains address, or -1.
int xlnk_find_slot(const void* address);
