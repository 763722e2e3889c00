// The driver handle, the process set-up of the first open, device registration and
// the driver's single-block requests.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "xlnk-exit.h"
#include "xlnk-internal.h"

namespace xi = regmap::xlnk;

// Descriptor of /dev/xlnk, or -1 while it is closed.
int xlnkFileHandle = -1;
// One less than the number of open users: -1 with no handle, 0 with a single user, and so on.
int xlnkUsageCount = -1;

namespace {

// The marker's presence is what cf_xlnk_open returns as 1.
constexpr const char* kMarkerTest = "test -f /xlnk_reg_done";
// Node registration runs only while the marker is absent, and the touch makes later calls skip it.
constexpr const char* kRegisterNodes =
    "test ! -f /xlnk_reg_done && mdev -s && touch /xlnk_reg_done";
// Each close removes the marker, so the next cf_xlnk_init registers the nodes again.
constexpr const char* kMarkerRemove = "rm /xlnk_reg_done";

// Sends a request whose argument block is all zeros.
int send_empty(unsigned long request) {
  xlnk_ioctl_block_t block{};
  return xlnk_send(request, block);
}

}  // namespace

int xlnk_send(unsigned long request, xlnk_ioctl_block_t& block) {
  return platform::ioctl(xlnkFileHandle, request, &block);
}

int cf_xlnk_open(int first) {
  if (first != 0) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Only pool entries and caller flags are reset; the other arrays start at zero as globals and
    // are rewritten by every record.
    for (int slot = 0; slot < XLNK_BUF_TABLE_SIZE; ++slot) {
      xlnkBufPool[slot] = nullptr;
      xlnkBufCallerMapped[slot] = false;
    }
    xlnk_exit_install();
  }
  // The count goes from -1 to 0 only for the first user, who opens the device; later users share
  // the handle.
  if (++xlnkUsageCount <= 0) {
    const int fd = platform::open("/dev/xlnk", O_RDWR);
    if (fd < 0) {
      --xlnkUsageCount;  // nobody holds the handle
      return -1;
    }
    xlnkFileHandle = fd;
  }
  // The result reports the marker, not the open: 0 or 1 after a successful open, -1 only when the
  // open fails.
  return platform::system(kMarkerTest) == 0 ? 1 : 0;
}

int cf_xlnk_init(int first) {
  const int status = platform::system(kRegisterNodes);
  // With first set, the driver's init result replaces the shell command's status.
  if (first != 0) return send_empty(xi::kInit);
  return status;
}

// The handle is closed when its last user gives it up.
int xlnkClose(int first, int) {
  if (first != 0) {
    // Slot 0 is skipped because it never holds a kernel buffer.
    for (int slot = 1; slot < XLNK_BUF_TABLE_SIZE; ++slot)
      if (xlnkBufPool[slot] != nullptr) xlnkFreeBuf(xlnkBufPool[slot]);
  }
  // The reset is sent on every close, whatever the user count.
  send_empty(xi::kReset);
  int result = 0;
  if (xlnkUsageCount == 0) {
    // When the close fails, the handle and the count are kept, so a later close can try again.
    if (platform::close(xlnkFileHandle) != 0) {
      result = -1;
    } else {
      xlnkFileHandle = -1;
      xlnkUsageCount = -1;
    }
  } else if (xlnkUsageCount > 0) {
    --xlnkUsageCount;
  }
  platform::system(kMarkerRemove);
  return result;
}

int xlnkDevRegister(const char* name, unsigned device_number, unsigned physical_base, unsigned size,
                    unsigned a, unsigned b, unsigned c, unsigned d) {
  namespace f = xi::dev_register;
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, f::kPhysBase, physical_base);
  xlnk_block_put32(block, f::kSize, size);
  const unsigned values[] = {a, b, c, d};
  // The four values go into consecutive 32-bit words starting at kValueA.
  for (uint32_t i = 0; i < 4; ++i) xlnk_block_put32(block, f::kValueA + 4 * i, values[i]);
  xlnk_block_put32(block, f::kZero, 0);
  // The name is cut to fit its field and always ends in a NUL.
  xlnk_block_put_name(block, f::kName, f::kNameSize, name);
  xlnk_block_put32(block, f::kDeviceNumber, device_number);
  return xlnk_send(xi::kDevRegister, block);
}

int xlnkDevUnregister(unsigned physical_base) {
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, xi::dev_unregister::kPhysBase, physical_base);
  return xlnk_send(xi::kDevUnregister, block);
}

int xlnkDmaUnregister(unsigned physical_base) {
  // Unregistering DMA sends the same request as unregistering a device, keyed by physical base.
  return xlnkDevUnregister(physical_base);
}

int xlnkDmaRegister(const char* name, unsigned v0, unsigned v1, unsigned v2, unsigned v3,
                    unsigned v4, unsigned v5, unsigned v6, unsigned v7, unsigned v8, unsigned v9,
                    unsigned v10, unsigned v11, unsigned v12, unsigned v13) {
  namespace f = xi::dma_register;
  xlnk_ioctl_block_t block{};
  xlnk_block_put_name(block, f::kName, f::kNameSize, name);
  const unsigned values[f::kValueCount] = {v0, v1, v2, v3,  v4,  v5,  v6,
                                           v7, v8, v9, v10, v11, v12, v13};
  // The fourteen values fill consecutive 32-bit words from kValues.
  for (uint32_t i = 0; i < f::kValueCount; ++i)
    xlnk_block_put32(block, f::kValues + 4 * i, values[i]);
  return xlnk_send(xi::kDmaRegister, block);
}

int xlnk_register_dmabuf(void* address, int dmabuf) {
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, xi::dmabuf::kHandle, static_cast<uint32_t>(dmabuf));
  xlnk_block_put32(block, xi::dmabuf::kAddress, xlnk_address_word(address));
  return xlnk_send(xi::kRegisterDmabuf, block);
}

int xlnk_unregister_dmabuf(void* address, int dmabuf) {
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, xi::dmabuf::kHandle, static_cast<uint32_t>(dmabuf));
  xlnk_block_put32(block, xi::dmabuf::kAddress, xlnk_address_word(address));
  return xlnk_send(xi::kUnregisterDmabuf, block);
}

namespace {

int cache_request(unsigned physical, unsigned length, uint32_t operation) {
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, xi::cache::kPhys, physical);
  xlnk_block_put32(block, xi::cache::kLength, length);
  xlnk_block_put32(block, xi::cache::kOperation, operation);
  return xlnk_send(xi::kCacheCtrl, block);
}

}  // namespace

void xlnkFlushCache(unsigned physical, unsigned length) {
  const int status = cache_request(physical, length, xi::cache::kFlush);
  // Only a negative status is reported, and only on stderr; the caller gets no result.
  if (status < 0) std::fprintf(stderr, "ERROR: ioctl_status = %d Failed to flush cache\n", status);
}

void xlnkInvalidateCache(unsigned physical, unsigned length) {
  const int status = cache_request(physical, length, xi::cache::kInvalidate);
  if (status < 0)
    std::fprintf(stderr, "ERROR: ioctl_status = %d Failed to invalidate cache\n", status);
}
