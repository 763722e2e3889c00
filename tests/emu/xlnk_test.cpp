// The emulated data-mover driver and its UIO devices, through the seam, with the
// request numbers and block offsets written out here.
#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/kernel/xlnk.h"
#include "platform/platform.h"

namespace {

// Request block handed to every ioctl by address; its words start at zero, so a field a test does
// not set reads 0, and the block named empty has a length word of 0.
struct Block {
  uint32_t words[22] = {};
};

// Each test builds its own board with event logging and opens /dev/xlnk through the platform seam;
// the descriptor is closed again in TearDown.
class XlnkDevice : public testing::Test {
 protected:
  void SetUp() override {
    board_ = emu::BoardBuilder().log_events().build();
    fd_ = platform::open("/dev/xlnk", O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override { platform::close(fd_); }
  // Returns the ioctl result as-is: 0 on success, or -1 with errno set, which the tests check.
  int request(unsigned long number, Block& block) { return platform::ioctl(fd_, number, &block); }
  emu::XlnkDriver& driver() { return *board_->component<emu::XlnkDriver>(); }

  std::unique_ptr<emu::Board> board_;
  int fd_ = -1;
};

TEST_F(XlnkDevice, Buffers_AreMappedByIdAtOffsetIdShifted24) {
  Block alloc;
  alloc.words[0] = 5000;
  alloc.words[3] = 1;
  ASSERT_EQ(request(0xC0045802, alloc), 0);
  // The allocation writes its results back into the same block: the buffer id in word 1 and the
  // physical address in word 2.
  const uint32_t id = alloc.words[1];
  const uint32_t physical = alloc.words[2];
  EXPECT_EQ(id, 1u);
  EXPECT_GE(physical, 0x10000000u);
  EXPECT_LT(physical, 0x18000000u);
  // Buffer id 1 maps at offset 1 << 24, which is 0x1000000; id 2's offset would be 0x2000000.
  const off_t offset = static_cast<off_t>(id) << 24;
  // A mapping has to start at the buffer's own offset, so starting 4096 bytes into it fails.
  EXPECT_EQ(platform::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd_, offset + 4096), MAP_FAILED);
  // The 5000 bytes take two 4096-byte pages (8192 bytes, as the check on the second buffer shows),
  // so a mapping of 8193 bytes asks for more than the buffer holds.
  EXPECT_EQ(platform::mmap(nullptr, 8193, PROT_READ, MAP_SHARED, fd_, offset), MAP_FAILED);
  // This offset names id 2, which is not allocated yet.
  EXPECT_EQ(platform::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, offset + (1 << 24)),
            MAP_FAILED);
  auto* p = static_cast<uint8_t*>(
      platform::mmap(nullptr, 5000, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, offset));
  ASSERT_NE(p, MAP_FAILED);
  // A write through the mapping must land in DDR at physical + 4999, so the mapping reaches the
  // buffer's own memory.
  p[4999] = 9;
  EXPECT_EQ(*board_->memory().ddr(physical + 4999), 9);
  platform::munmap(p, 5000);

  Block second;
  second.words[0] = 1;
  ASSERT_EQ(request(0xC0045802, second), 0);
  EXPECT_EQ(second.words[1], 2u);
  EXPECT_GE(second.words[2], physical + 8192);  // whole pages apart

  Block free_block;
  free_block.words[0] = id;
  EXPECT_EQ(request(0xC0045803, free_block), 0);
  // Freeing an id that is already freed fails with EINVAL.
  EXPECT_EQ(request(0xC0045803, free_block), -1);
  EXPECT_EQ(errno, EINVAL);
  Block empty;
  EXPECT_EQ(request(0xC0045802, empty), -1);  // no length
  // After 0xC0045864 the driver holds no buffers, so buffer 2 is gone as well.
  EXPECT_EQ(request(0xC0045864, empty), 0);
  EXPECT_TRUE(driver().buffers().empty());
  EXPECT_EQ(request(0xC0045899, empty), -1);
  EXPECT_EQ(errno, ENOTTY);
  // There are seven requests (two allocations, two frees, the empty allocation, 0xC0045864 and the
  // unknown number), and each one is logged, whether it succeeds or fails.
  EXPECT_EQ(board_->log().of_kind(emu::EventKind::Ioctl).size(), 7u);
}

// Offsets whose bits above the id field are set, positive or negative: their low bits
// spell buffer 1, but they are no buffer's offset.
TEST_F(XlnkDevice, Mapping_AtAnOffsetBeyondTheIdField_Fails) {
  Block alloc;
  alloc.words[0] = 4096;
  ASSERT_EQ(request(0xC0045802, alloc), 0);
  ASSERT_EQ(alloc.words[1], 1u);
  // A 32-bit off_t (the board's) ends with the id field: there are no bits above it.
  if constexpr (sizeof(off_t) > 4) {
    // The low 32 bits of both values equal buffer 1's offset 0x1000000; the first also sets bit
    // 56, and the second sets the top byte, which makes a 64-bit off_t negative.
    for (const uint64_t offset : {0x0100000001000000ull, 0xFF00000001000000ull}) {
      EXPECT_EQ(
          platform::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(offset)),
          MAP_FAILED)
          << std::hex << offset;
      EXPECT_EQ(errno, EINVAL);
    }
  }
  // The bare id offset still maps, so the failures above come from the high bits alone.
  void* p = platform::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd_, off_t{1} << 24);
  EXPECT_NE(p, MAP_FAILED);
  platform::munmap(p, 4096);
}

TEST_F(XlnkDevice, RegisteredDevice_GetsItsUioFileAtTheNextScan_AndLosesItWhenUnregistered) {
  Block dev;
  // Word 0 is the physical address of the device's register window and word 1 its size; word 18
  // chooses the UIO number, which gives /dev/uio4 here.
  dev.words[0] = 0x83C00000;
  dev.words[1] = 0x10000;
  // The 14 bytes are the 13 characters and their terminating NUL, stored from word 10 onward.
  std::memcpy(&dev.words[10], "fpga-xlnk-eng", 14);
  dev.words[18] = 4;
  ASSERT_EQ(request(0xC0045810, dev), 0);
  // A second registration at the same address is refused.
  EXPECT_EQ(request(0xC0045810, dev), -1);  // the window is taken
  EXPECT_FALSE(board_->files().exists("/dev/uio4"));
  // Registering creates no device node; the node appears only when mdev -s scans.
  EXPECT_EQ(platform::system("mdev -s"), 0);
  EXPECT_TRUE(board_->files().exists("/dev/uio4"));
  ASSERT_EQ(driver().devices().size(), 1u);
  EXPECT_EQ(driver().devices()[0].name, "fpga-xlnk-eng");
  Block unregister;
  unregister.words[0] = 0x83C00000;
  // Unregistering by address removes the node at once, with no rescan.
  EXPECT_EQ(request(0xC0045812, unregister), 0);
  EXPECT_FALSE(board_->files().exists("/dev/uio4"));
}

TEST_F(XlnkDevice, UioContract) {
  Block dev;
  dev.words[0] = 0x80400000;
  dev.words[1] = 0x10000;
  dev.words[18] = 2;
  ASSERT_EQ(request(0xC0045810, dev), 0);
  platform::system("mdev -s");
  const int uio = platform::open("/dev/uio2", O_RDWR | O_SYNC);
  ASSERT_GE(uio, 0);
  // A UIO mapping must start at offset 0 and cover no more than the 0x10000-byte window.
  EXPECT_EQ(platform::mmap(nullptr, 0x10000, PROT_READ, MAP_SHARED, uio, 4096), MAP_FAILED);
  EXPECT_EQ(platform::mmap(nullptr, 0x11000, PROT_READ, MAP_SHARED, uio, 0), MAP_FAILED);
  void* window = platform::mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, uio, 0);
  ASSERT_NE(window, MAP_FAILED);
  // A store at offset 0x48 of the mapping must reach the device's register 0x48.
  platform::write32(static_cast<uint8_t*>(window) + 0x48, 0x1234);
  EXPECT_EQ(board_->memory().device_at(0x80400000)->read(0x48), 0x1234u);

  const uint16_t half = 1;
  // Only 4-byte writes are accepted.
  EXPECT_EQ(platform::write(uio, &half, sizeof half), -1);
  const uint32_t enable = 1;
  auto device = driver().uio(2);
  // An interrupt raised while interrupts are disabled is dropped and not counted.
  device->raise_interrupt();  // not enabled: not counted
  EXPECT_EQ(device->events(), 0u);
  EXPECT_EQ(platform::write(uio, &enable, sizeof enable), 4);
  std::thread raiser([&] { device->raise_interrupt(); });
  uint32_t count = 0;
  // The read blocks until the other thread raises the interrupt; it returns 1 because the earlier,
  // disabled interrupt was never counted.
  EXPECT_EQ(platform::read(uio, &count, sizeof count), 4);
  raiser.join();
  EXPECT_EQ(count, 1u);
  platform::munmap(window, 0x10000);
  platform::close(uio);
}

// A driver removed before its board takes its part of `mdev -s` with it.
TEST(XlnkDriver, GoneBeforeTheBoard_LeavesNoDeviceScanBehind) {
  // The board is built without the driver so the test owns it and can destroy it before the board.
  auto board = emu::BoardBuilder().no_xlnk().build();
  auto driver = std::make_unique<emu::XlnkDriver>(*board);
  const int fd = platform::open("/dev/xlnk", O_RDWR);
  ASSERT_GE(fd, 0);
  Block dev;
  dev.words[0] = 0x83C00000;
  dev.words[1] = 0x10000;
  dev.words[18] = 4;
  ASSERT_EQ(platform::ioctl(fd, 0xC0045810, &dev), 0);
  platform::close(fd);
  driver.reset();
  EXPECT_EQ(platform::system("mdev -s"), 0);
  EXPECT_FALSE(board->files().exists("/dev/uio4"));
  // Destroying the driver also removes its own /dev/xlnk node.
  EXPECT_FALSE(board->files().exists("/dev/xlnk"));
}

}  // namespace
