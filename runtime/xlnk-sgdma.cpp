// Scatter-gather DMA channels of the data-mover driver.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "xlnk-internal.h"

namespace xi = regmap::xlnk;

namespace {

// 63 characters at most. A 64-character name is rejected.
constexpr size_t kMaxChannelName = 63;

int send_release(uint32_t handle) {
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, xi::dma_release::kChannel, handle);
  return xlnk_send(xi::kDmaRelease, block);
}

}  // namespace

int xlnkDMARequest(const char* name, xlnk_dma_channel_t** channel) {
  namespace f = xi::dma_request;
  if (name == nullptr || channel == nullptr) return -1;
  // Bounded at 64, so an unterminated name is never read past 64 bytes, and length 64 means it is
  // too long.
  const size_t length = strnlen(name, kMaxChannelName + 1);
  if (length == 0 || length > kMaxChannelName) return -1;
  auto* record = static_cast<xlnk_dma_channel_t*>(std::calloc(1, sizeof(xlnk_dma_channel_t)));
  if (record == nullptr) return -1;

  xlnk_ioctl_block_t block{};
  // The handle and descriptor-ring fields go out as zero. The driver returns them in the same
  // block.
  xlnk_block_put_name(block, f::kName, f::kNameSize, name);
  xlnk_block_put32(block, f::kHandle, 0);
  xlnk_block_put32(block, f::kBdPhys, 0);
  xlnk_block_put32(block, f::kBdSize, 0);
  const int status = xlnk_send(xi::kDmaRequest, block);
  // On a driver error the record is freed, *channel is nulled and the driver's status is passed
  // on.
  if (status != 0) {
    *channel = nullptr;
    std::free(record);
    return status;
  }
  std::snprintf(record->name, sizeof record->name, "%s", name);
  record->handle = xlnk_block_get32(block, f::kHandle);
  record->bd_phys = xlnk_block_get32(block, f::kBdPhys);
  record->bd_size = xlnk_block_get32(block, f::kBdSize);
  // The descriptor ring is mapped into the process so that polled transfers can read their
  // descriptors directly.
  record->bd_virt = xlnk_mmap(record->bd_phys, record->bd_size);
  if (record->bd_virt == nullptr) {
    std::fprintf(stderr, "ERROR: xlnk_mmap() on dma bd space failed\n");
    // The channel is handed back to the driver so its handle is not kept. The release status is
    // ignored here.
    send_release(record->handle);
    std::free(record);
    return -1;
  }
  *channel = record;
  return 0;
}

// Returns 1 for a null channel or transfer pointer or a zero length, -1 for an oversized unpooled
// buffer or a failed allocation, and otherwise the driver's status.
int xlnkDMASubmit(xlnk_dma_channel_t* channel, void* buffer, unsigned length, int mode,
                  unsigned words_in_count, const unsigned* words_in, int words_out_count, int flags,
                  xlnk_dma_transfer_t** transfer) {
  namespace f = xi::dma_submit;
  if (channel == nullptr || length == 0 || transfer == nullptr) {
    std::fprintf(stderr, "ERROR: invalid (null) argument value detected\n");
    return 1;
  }
  uint32_t address = 0;
  uint32_t offset = 0;
  // A pooled buffer goes as its slot's physical address plus its offset within the slot. Its
  // cacheable flag is cleared unless the slot's kind is cacheable.
  if (const int slot = xlnk_find_slot(buffer); slot >= 0) {
    if (cfMapped[slot] != XLNK_KIND_CACHEABLE) flags &= ~xi::kFlagCacheable;
    flags |= xi::kFlagPhysical;
    address = xlnkGetBufPhyAddr(buffer);
    offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer) -
                                   reinterpret_cast<uintptr_t>(xlnkBufPool[slot]));
  } else if (length >= 0x800000) {
    std::fprintf(stderr,
                 "ERROR: Unable to send buffer greater than 8MB over sg_dma that is not allocated "
                 "through sds_alloc()\n");
    std::fprintf(stderr,
                 "       Either allocate this buffer using sds_alloc(), or copy this buffer into "
                 "an sds_allocated buffer before transfer\n");
    return -1;
  } else {
    address = xlnk_address_word(buffer);
  }

  // A null words_in sends none. Otherwise at most kMaxWordsIn words are sent.
  const uint32_t words = words_in == nullptr ? 0 : std::min(words_in_count, f::kMaxWordsIn);
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, f::kChannel, channel->handle);
  xlnk_block_put32(block, f::kBuffer, address);
  xlnk_block_put32(block, f::kOffset, offset);
  xlnk_block_put32(block, f::kLength, length);
  xlnk_block_put32(block, f::kZero0, 0);
  xlnk_block_put32(block, f::kZero1, 0);
  xlnk_block_put32(block, f::kZero2, 0);
  xlnk_block_put32(block, f::kMode, static_cast<uint32_t>(mode));
  xlnk_block_put32(block, f::kWordsInCount, words);
  for (uint32_t i = 0; i < words; ++i) xlnk_block_put32(block, f::kWordsIn + 4 * i, words_in[i]);
  xlnk_block_put32(block, f::kWordsOutCount, static_cast<uint32_t>(words_out_count));
  xlnk_block_put32(block, f::kFlags, static_cast<uint32_t>(flags));
  const int status = xlnk_send(xi::kDmaSubmit, block);
  if (status != 0) {
    std::fprintf(stderr, "ERROR: ioctl status %d\n", status);
    *transfer = nullptr;
    return status;
  }

  // The handle is allocated only after the driver has accepted the transfer.
  auto* handle = static_cast<xlnk_dma_transfer_t*>(std::calloc(1, sizeof(xlnk_dma_transfer_t)));
  if (handle == nullptr) {
    std::fprintf(stderr, "ERROR: dma transfer handle allocation failed\n");
    *transfer = nullptr;
    return -1;
  }
  if ((flags & xi::kFlagPoll) != 0) {
    handle->poll = 1;
    // The descriptor address is the ring's base plus kBdStride times the index the driver
    // returned.
    handle->desc = static_cast<uint8_t*>(channel->bd_virt) +
                   size_t{xi::kBdStride} * xlnk_block_get32(block, f::kBdIndex);
  }
  handle->handle = xlnk_block_get32(block, f::kTransfer);
  *transfer = handle;
  return 0;
}

int xlnkDMAWait(xlnk_dma_transfer_t* transfer, unsigned words_out_count, unsigned* words_out) {
  namespace f = xi::dma_wait;
  if (transfer == nullptr) return 1;
  if (transfer->poll != 0) {
    auto* desc = static_cast<uint8_t*>(transfer->desc);
    // Busy-waits with no bound until the done bits are set, then sets the acknowledge bit, all
    // before the wait request.
    while ((platform::read32(desc + xi::kBdStatus) & xi::kBdStatusDoneMask) == 0) {
    }
    platform::write32(desc + xi::kBdControl,
                      platform::read32(desc + xi::kBdControl) | xi::kBdControlAck);
  }
  xlnk_ioctl_block_t block{};
  xlnk_block_put32(block, f::kTransfer, transfer->handle);
  xlnk_block_put32(block, f::kWordsOutCount, words_out_count);
  const int status = xlnk_send(xi::kDmaWait, block);
  const uint32_t delivered = xlnk_block_get32(block, f::kWordsOutCount);
  // Copies the smallest of the words asked for, the words delivered and the block's limit: asking
  // 8 with 3 delivered copies 3.
  const uint32_t copied =
      words_out == nullptr ? 0 : std::min({words_out_count, delivered, f::kMaxWordsOut});
  for (uint32_t i = 0; i < copied; ++i)
    words_out[i] = xlnk_block_get32(block, f::kWordsOut + 4 * i);
  // The transfer is freed whatever the status, so the caller must not use it again.
  std::free(transfer);
  return status;
}

int xlnkDMARelease(xlnk_dma_channel_t* channel) {
  if (channel == nullptr) return 1;
  // A channel whose handle is 0 is left untouched and returns 2.
  if (channel->handle == 0) return 2;
  // The ring is unmapped before the driver is told to release the channel.
  xlnk_munmap(channel->bd_virt, channel->bd_size);
  const int status = send_release(channel->handle);
  std::free(channel);
  return status;
}
