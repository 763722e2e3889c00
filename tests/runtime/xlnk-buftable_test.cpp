// The buffer table, /dev/mem regions and the driver's kernel buffers.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "emu/kernel/fbpool.h"
#include "runtime_fixture.h"

namespace {

using emu::EventKind;
using fctest::field;

constexpr unsigned kFrameBytes = 1843200;

class BufferTable : public fctest::RuntimeOnBoard {
 protected:
  // Physical address of the first frame in the frame-buffer pool.
  unsigned frame0() const { return emu::Fbpool::frame_physical(0); }
};

// A region mapped through /dev/mem takes slot 100 with kind DEVMEM. Translation works for [start,
// start+length), so offset 921601 works, while one past the end and null give 0.
TEST_F(BufferTable, MappedFrame_TranslatesAnyAddressInside) {
  auto* frame = static_cast<uint8_t*>(xlnk_mmap2(frame0(), kFrameBytes, nullptr));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(cfMapped[100], XLNK_KIND_DEVMEM);
  EXPECT_EQ(xlnkGetBufPhyAddr(frame), frame0());
  EXPECT_EQ(xlnkGetBufPhyAddr(frame + 921601), frame0() + 921601);
  EXPECT_EQ(xlnkGetBufPhyAddr(frame + kFrameBytes - 1), frame0() + kFrameBytes - 1);
  EXPECT_EQ(xlnkGetBufPhyAddr(frame + kFrameBytes), 0u);
  EXPECT_EQ(xlnkGetBufPhyAddr(nullptr), 0u);
  int cacheable = 7;
  // A /dev/mem region reports cacheable 0.
  EXPECT_EQ(xlnkGetBufPhyAddrAndCacheable(frame + 10, &cacheable), frame0() + 10);
  EXPECT_EQ(cacheable, 0);
  cacheable = 7;
  EXPECT_EQ(xlnkGetBufPhyAddrAndCacheable(frame - 1, &cacheable), 0u);
  EXPECT_EQ(cacheable, 7);  // untouched when nothing is found
  // The mapping is the frame in DDR.
  frame[5] = 0x5A;
  // The mapping shares bytes with the frame in emulated DDR.
  EXPECT_EQ(*board_->memory().ddr(frame0() + 5), 0x5A);
}

// Mapping the same range twice gives two pointers in slots 100 and 101. Unmapping one releases its
// mapping and clears its slot and length. currBufIndex stays at 102, so the next region goes there
// and slot 100 stays empty.
TEST_F(BufferTable, SameRangeTwice_TakesNewSlots_AndSlotsAreNeverReused) {
  void* a = xlnk_mmap2(frame0(), kFrameBytes, nullptr);
  void* b = xlnk_mmap2(frame0(), kFrameBytes, nullptr);
  ASSERT_NE(a, b);
  EXPECT_EQ(xlnkBufPool[100], a);
  EXPECT_EQ(xlnkBufPool[101], b);
  const size_t live = board_->memory().live_mappings();
  EXPECT_EQ(xlnk_munmap2(a), 0);
  EXPECT_EQ(board_->memory().live_mappings(), live - 1);
  EXPECT_EQ(xlnkBufPool[100], nullptr);
  EXPECT_EQ(xlnkBufLens[100], 0u);
  EXPECT_EQ(currBufIndex, 102);
  EXPECT_NE(xlnk_mmap2(frame0(), 4096, nullptr), nullptr);
  EXPECT_NE(xlnkBufPool[102], nullptr);
  EXPECT_EQ(xlnkBufPool[100], nullptr);
}

TEST_F(BufferTable, Munmap2_CornerCases) {
  auto* frame = static_cast<uint8_t*>(xlnk_mmap2(frame0(), kFrameBytes, nullptr));
  std::vector<uint8_t> own(4096);
  // When the caller supplies the memory, that pointer comes back as is and is recorded with kind
  // PLAIN.
  auto* caller = static_cast<uint8_t*>(xlnk_mmap2(0x01000000, 4096, own.data()));
  EXPECT_EQ(caller, own.data());
  EXPECT_EQ(cfMapped[101], XLNK_KIND_PLAIN);
  const size_t live = board_->memory().live_mappings();

  // Null is accepted and returns 0.
  EXPECT_EQ(xlnk_munmap2(nullptr), 0);
  // Inside a region but not at its start, or in no region: the address value back.
  EXPECT_EQ(xlnk_munmap2(frame + 64), static_cast<int>(reinterpret_cast<intptr_t>(frame + 64)));
  EXPECT_EQ(xlnkBufPool[100], frame);
  int outside = 0;
  EXPECT_EQ(xlnk_munmap2(&outside), static_cast<int>(reinterpret_cast<intptr_t>(&outside)));
  // A caller's region is forgotten, never unmapped.
  EXPECT_EQ(xlnk_munmap2(caller), static_cast<int>(reinterpret_cast<intptr_t>(caller)));
  EXPECT_EQ(xlnkBufPool[101], nullptr);
  EXPECT_EQ(board_->memory().live_mappings(), live);
  own[0] = 1;
  // Slot 0 is never released.
  xlnkBufPool[0] = own.data();
  xlnkBufLens[0] = 16;
  EXPECT_EQ(xlnk_munmap2(own.data()), static_cast<int>(reinterpret_cast<intptr_t>(own.data())));
  EXPECT_EQ(xlnkBufPool[0], own.data());
  // A zero length maps nothing and returns null.
  EXPECT_EQ(xlnk_mmap2(frame0(), 0, nullptr), nullptr);
}

TEST_F(BufferTable, FullTable_RefusesTheRegion_AndLeavesNothingMapped) {
  // Fills every slot from 100 to the end of the table.
  for (int i = 100; i < XLNK_BUF_TABLE_SIZE; ++i)
    ASSERT_NE(xlnk_mmap2(0x01000000, 4096, nullptr), nullptr) << i;
  const size_t live = board_->memory().live_mappings();
  testing::internal::CaptureStderr();
  // With the table full, both a new mapping and a caller's region are refused. The message gives
  // the physical address in hex without a prefix, and the live mapping count is unchanged.
  EXPECT_EQ(xlnk_mmap2(0x01000000, 4096, nullptr), nullptr);
  int own = 0;
  EXPECT_EQ(xlnk_mmap2(0x01000000, 4, &own), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: buffer table is full, cannot record physical addr 1000000\n"
            "ERROR: buffer table is full, cannot record physical addr 1000000\n");
  EXPECT_EQ(board_->memory().live_mappings(), live);
}

TEST_F(BufferTable, DevMemFailures_GiveNullWithTheirMessages) {
  // A refused mapping prints its message and returns null. currBufIndex stays at 100, so no slot
  // is used up.
  build(emu::BoardBuilder().refuse_mapping(0x01000000, 4096));
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnk_mmap2(0x01000000, 4096, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: failed on mmaping physical addr 1000000\n");
  EXPECT_EQ(currBufIndex, 100);
  // The descriptor is forgotten before the board is replaced, so the next call opens /dev/mem on
  // the new board.
  xlnk_mmap_shutdown();
  build(emu::BoardBuilder().refuse_dev_mem());
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnk_mmap(0x01000000, 4096), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: /dev/mem can't be opened\n");
  // Without /dev/mem, unmapping a null pointer or a zero length returns -2.
  EXPECT_EQ(xlnk_munmap(nullptr, 4096), -2);
  EXPECT_EQ(xlnk_munmap(&currBufIndex, 0), -2);
}

// Shutdown sets fdMem to -1, and the next mapping reopens /dev/mem.
TEST_F(BufferTable, MmapShutdown_ForgetsTheDescriptor) {
  ASSERT_NE(xlnk_mmap(0x01000000, 4096), nullptr);
  const int first = fdMem;
  EXPECT_GE(first, 0);
  xlnk_mmap_shutdown();
  EXPECT_EQ(fdMem, -1);
  EXPECT_NE(xlnk_mmap(0x01000000, 4096), nullptr);  // opens /dev/mem again
  EXPECT_GE(fdMem, 0);
}

TEST_F(BufferTable, AllocAndFree_SendTheirBlocks_AndKeepTheTable) {
  open_driver();
  board_->log().clear();
  // The table slot of each buffer is the id the driver returned. xlnkAllocBuf records CACHEABLE,
  // and xlnkAllocBufInternal with 0 records PLAIN.
  auto* cached = static_cast<uint8_t*>(xlnkAllocBuf(10000));
  auto* plain = static_cast<uint8_t*>(xlnkAllocBufInternal(4096, 0));
  ASSERT_NE(cached, nullptr);
  ASSERT_NE(plain, nullptr);
  const auto buffers = driver().buffers();
  ASSERT_EQ(buffers.size(), 2u);
  EXPECT_EQ(xlnkBufPool[buffers[0].id], cached);
  EXPECT_EQ(cfMapped[buffers[0].id], XLNK_KIND_CACHEABLE);
  EXPECT_EQ(cfMapped[buffers[1].id], XLNK_KIND_PLAIN);
  EXPECT_EQ(xlnkGetBufPhyAddr(cached + 4097), buffers[0].physical + 4097);
  cached[9999] = 0x77;  // the buffer is DDR at its physical address
  EXPECT_EQ(*board_->memory().ddr(buffers[0].physical + 9999), 0x77);

  const auto sent = ioctls();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].address, 0xC0045802u);
  ASSERT_EQ(sent[0].bytes.size(), 88u);
  EXPECT_EQ(field(sent[0].bytes, 0), 10000u);
  // Words 4 and 8 depend on pointer size. With 4-byte pointers they are nonzero and differ from
  // each other; otherwise both stay 0.
  if (sizeof(void*) == 4) {
    // The board: the driver writes its answers to the runtime's two words.
    EXPECT_NE(field(sent[0].bytes, 4), 0u);
    EXPECT_NE(field(sent[0].bytes, 8), 0u);
    EXPECT_NE(field(sent[0].bytes, 4), field(sent[0].bytes, 8));
  } else {
    EXPECT_EQ(field(sent[0].bytes, 4), 0u);  // a 64-bit host: answered in the block
    EXPECT_EQ(field(sent[0].bytes, 8), 0u);
  }
  // Word 12 is 1 for xlnkAllocBuf and 0 for the internal call given 0.
  EXPECT_EQ(field(sent[0].bytes, 12), 1u);
  EXPECT_EQ(field(sent[1].bytes, 12), 0u);
  const auto maps = board_->log().of_kind(EventKind::Mmap);
  ASSERT_EQ(maps.size(), 2u);
  // Each buffer is mapped from /dev/xlnk at offset id << 24, so id 1 maps at 0x1000000.
  EXPECT_EQ(maps[0].address, uint64_t{buffers[0].id} << 24);
  EXPECT_EQ(maps[0].text, "/dev/xlnk");

  board_->log().clear();
  // Freeing a pointer inside the buffer returns its value and sends nothing; only the free at the
  // start sends a request.
  EXPECT_EQ(xlnkFreeBuf(cached + 1), static_cast<int>(reinterpret_cast<intptr_t>(cached + 1)));
  EXPECT_EQ(xlnkFreeBuf(cached), 0);
  EXPECT_EQ(xlnkBufPool[buffers[0].id], nullptr);
  const auto freed = ioctls();
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0].address, 0xC0045803u);
  EXPECT_EQ(field(freed[0].bytes, 0), buffers[0].id);
  // The free block carries the id at 0 and the low 32 bits of the user pointer at 4.
  EXPECT_EQ(field(freed[0].bytes, 4), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cached)));
  EXPECT_EQ(driver().buffers().size(), 1u);
  EXPECT_EQ(xlnkAllocBuf(0), nullptr);
  EXPECT_EQ(ioctls().size(), 1u);  // no request for an empty buffer
}

// The driver hands out an id whose slot already holds a region: the buffer is
// given back instead of overwriting the region.
TEST_F(BufferTable, BufferIdOnAnOccupiedSlot_IsGivenBack) {
  // Slot 1 already holds a region when the driver returns id 1. The runtime prints the error,
  // keeps the region and gives the buffer back, leaving the driver's list empty.
  open_driver();
  int region = 0;
  xlnkBufPool[1] = &region;
  xlnkBufLens[1] = sizeof region;
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnkAllocBuf(4096), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: buffer id 1 has no free slot in the buffer table\n");
  EXPECT_EQ(xlnkBufPool[1], &region);
  EXPECT_TRUE(driver().buffers().empty());
}

TEST_F(BufferTable, DriverNotOpen_NoBuffer) {
  // Without cf_xlnk_open, neither allocation nor mapping produces a buffer.
  EXPECT_EQ(xlnkAllocBuf(4096), nullptr);
  EXPECT_EQ(xlnkMmap(nullptr, 4096, 1u << 24), nullptr);
}

}  // namespace
