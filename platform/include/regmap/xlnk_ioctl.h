// The data-mover driver's requests on /dev/xlnk and the byte offsets of the fields
// of their 88-byte argument block. Fields are little-endian 32-bit words unless a
// size is given. Shared by the runtime and the emulated driver.
#pragma once

#include <cstdint>

namespace regmap::xlnk {

constexpr uint32_t kBlockSize = 88;

// Linux ioctl encoding: read-write, argument size 4, type 'X', command in the low byte.
constexpr unsigned long request(unsigned command) {
  return (3ul << 30) | (4ul << 16) | (0x58ul << 8) | command;
}

constexpr unsigned long kAllocBuf = request(0x02);
constexpr unsigned long kFreeBuf = request(0x03);
constexpr unsigned long kRegisterDmabuf = request(0x04);
constexpr unsigned long kUnregisterDmabuf = request(0x05);
constexpr unsigned long kDmaRequest = request(0x07);
constexpr unsigned long kDmaSubmit = request(0x08);
constexpr unsigned long kDmaWait = request(0x09);
constexpr unsigned long kDmaRelease = request(0x0A);
constexpr unsigned long kDevRegister = request(0x10);
constexpr unsigned long kDmaRegister = request(0x11);
constexpr unsigned long kDevUnregister = request(0x12);
constexpr unsigned long kCacheCtrl = request(0x18);
constexpr unsigned long kReset = request(0x64);
constexpr unsigned long kInit = request(0x65);

// Allocate buffer. The id and physical-address fields carry the addresses of the
// caller's answer words where a user address fits 32 bits (the board); on a 64-bit
// host they are 0 on entry and the driver answers in the fields themselves.
namespace alloc {
constexpr uint32_t kLength = 0;
constexpr uint32_t kIdAddress = 4;
constexpr uint32_t kPhysAddress = 8;
constexpr uint32_t kCacheable = 12;
}  // namespace alloc

namespace free_buf {
constexpr uint32_t kId = 0;
constexpr uint32_t kAddress = 4;
}  // namespace free_buf

// Register and unregister dma-buf.
namespace dmabuf {
constexpr uint32_t kHandle = 0;
constexpr uint32_t kAddress = 4;
}  // namespace dmabuf

namespace dma_request {
constexpr uint32_t kName = 0;
constexpr uint32_t kNameSize = 64;
constexpr uint32_t kHandle = 64;
constexpr uint32_t kBdPhys = 68;
constexpr uint32_t kBdSize = 72;
}  // namespace dma_request

namespace dma_submit {
constexpr uint32_t kChannel = 0;
constexpr uint32_t kBuffer = 4;
constexpr uint32_t kOffset = 12;
constexpr uint32_t kLength = 16;
constexpr uint32_t kZero0 = 20;
constexpr uint32_t kZero1 = 24;
constexpr uint32_t kZero2 = 28;
constexpr uint32_t kMode = 32;
constexpr uint32_t kWordsInCount = 36;
constexpr uint32_t kWordsIn = 40;
constexpr uint32_t kMaxWordsIn = 5;
constexpr uint32_t kWordsOutCount = 60;
constexpr uint32_t kFlags = 64;
constexpr uint32_t kTransfer = 68;
constexpr uint32_t kBdIndex = 72;
}  // namespace dma_submit

namespace dma_wait {
constexpr uint32_t kTransfer = 0;
constexpr uint32_t kWordsOutCount = 4;
constexpr uint32_t kWordsOut = 8;
constexpr uint32_t kMaxWordsOut = (kBlockSize - kWordsOut) / 4;
}  // namespace dma_wait

namespace dma_release {
constexpr uint32_t kChannel = 0;
}  // namespace dma_release

namespace dev_register {
constexpr uint32_t kPhysBase = 0;
constexpr uint32_t kSize = 4;
constexpr uint32_t kValueA = 8;  // a to d at 8, 12, 16, 20
constexpr uint32_t kZero = 24;
constexpr uint32_t kName = 40;
constexpr uint32_t kNameSize = 32;
constexpr uint32_t kDeviceNumber = 72;
}  // namespace dev_register

namespace dma_register {
constexpr uint32_t kName = 0;
constexpr uint32_t kNameSize = 32;
constexpr uint32_t kValues = 32;
constexpr uint32_t kValueCount = 14;
}  // namespace dma_register

namespace dev_unregister {
constexpr uint32_t kPhysBase = 0;
}  // namespace dev_unregister

namespace cache {
constexpr uint32_t kPhys = 0;
constexpr uint32_t kLength = 4;
constexpr uint32_t kOperation = 8;
constexpr uint32_t kFlush = 0;
constexpr uint32_t kInvalidate = 1;
}  // namespace cache

// A kernel buffer is mapped at file offset id << kBufferIdShift.
constexpr unsigned kBufferIdShift = 24;

// Scatter-gather descriptors: 64 bytes each; in polling mode the runtime waits for
// any of the top four bits of the status word, then sets bit 0 of the control word.
constexpr uint32_t kBdStride = 64;
constexpr uint32_t kBdStatus = 28;
constexpr uint32_t kBdStatusDoneMask = 0xF0000000;
constexpr uint32_t kBdControl = 56;
constexpr uint32_t kBdControlAck = 1u << 0;

// Flags of a submission.
constexpr int kFlagCacheable = 1 << 0;
constexpr int kFlagPhysical = 1 << 1;
constexpr int kFlagPoll = 1 << 2;

}  // namespace regmap::xlnk
