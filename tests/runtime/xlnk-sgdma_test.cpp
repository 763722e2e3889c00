// Scatter-gather channels: what each call sends and how it reads the answers.
#include <cstdlib>

#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace {

using fctest::field;

// Each test starts with the driver open, channel "dma0-ch0" granted and the log cleared, so
// ioctls() holds only the test's own requests; TearDown releases the channel unless a test has
// nulled channel_.
class SgDma : public fctest::RuntimeOnBoard {
 protected:
  void SetUp() override {
    fctest::RuntimeOnBoard::SetUp();
    open_driver();
    ASSERT_EQ(xlnkDMARequest("dma0-ch0", &channel_), 0);
    board_->log().clear();
  }
  void TearDown() override {
    if (channel_ != nullptr) xlnkDMARelease(channel_);
  }
  // The raw block of the most recent request.
  std::vector<uint8_t> last_block() const { return ioctls().back().bytes; }

  xlnk_dma_channel_t* channel_ = nullptr;
  xlnk_dma_transfer_t* transfer_ = nullptr;
};

// The channel keeps the handle and descriptor area the driver answered; the descriptor area is
// mapped outside the buffer table, so its physical lookup gives 0.
TEST_F(SgDma, Request_KeepsTheDriversAnswers_AndMapsTheDescriptors) {
  const auto channels = driver().channels();
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].name, "dma0-ch0");
  EXPECT_STREQ(channel_->name, "dma0-ch0");
  EXPECT_EQ(channel_->handle, channels[0].handle);
  EXPECT_EQ(channel_->bd_phys, channels[0].bd_physical);
  EXPECT_EQ(channel_->bd_size, channels[0].bd_size);
  EXPECT_EQ(xlnkGetBufPhyAddr(channel_->bd_virt), 0u);  // not a table region
  xlnk_dma_channel_t* none = reinterpret_cast<xlnk_dma_channel_t*>(1);
  // A null name, a null out pointer, an empty name or a 64-character name is refused before any
  // request is sent.
  EXPECT_EQ(xlnkDMARequest(nullptr, &none), -1);
  EXPECT_EQ(xlnkDMARequest("x", nullptr), -1);
  EXPECT_EQ(xlnkDMARequest("", &none), -1);
  EXPECT_EQ(xlnkDMARequest(std::string(64, 'n').c_str(), &none), -1);
  EXPECT_TRUE(ioctls().empty());
  // 63 characters and the terminator fill the name's 64 bytes exactly, ending at byte 63, and the
  // word at offset 64 stays 0.
  EXPECT_EQ(xlnkDMARequest(std::string(63, 'n').c_str(), &none), 0);
  EXPECT_EQ(field(last_block(), 64), 0u);
  EXPECT_EQ(last_block()[62], 'n');
  EXPECT_EQ(last_block()[63], 0);
  EXPECT_EQ(xlnkDMARelease(none), 0);
}

// When the descriptor area cannot be mapped the request fails, leaves the out pointer untouched
// and hands the channel back to the driver.
TEST_F(SgDma, RequestWhoseDescriptorsCannotBeMapped_ReleasesTheChannel) {
  // Freed and nulled without a release, so TearDown does not release it against the rebuilt board.
  std::free(channel_);
  channel_ = nullptr;
  build(emu::BoardBuilder().refuse_mapping(0x10000000, 0x08000000));
  fctest::reset_kernel_interface();
  open_driver();
  xlnk_dma_channel_t* channel = reinterpret_cast<xlnk_dma_channel_t*>(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnkDMARequest("dma0-ch0", &channel), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: failed on mmaping physical addr 10000000\n"
            "ERROR: xlnk_mmap() on dma bd space failed\n");
  EXPECT_EQ(channel, reinterpret_cast<xlnk_dma_channel_t*>(1));
  EXPECT_EQ(ioctls().back().address, 0xC004580Au);
  EXPECT_TRUE(driver().channels().empty());
}

// Table buffers gain flag 0x2 and keep 0x1 only when cached: 0x1 becomes 0x2 for the uncached
// buffer and 0x3 for the cached one, and 0x0 becomes 0x2.
TEST_F(SgDma, SubmitOfATableBuffer_SendsPhysicalAddressOffsetAndFlags) {
  auto* plain = static_cast<uint8_t*>(xlnkAllocBufInternal(8192, 0));
  auto* cached = static_cast<uint8_t*>(xlnkAllocBuf(8192));
  const unsigned in[7] = {11, 12, 13, 14, 15, 16, 17};
  struct Case {
    uint8_t* buffer;
    int flags;
    uint32_t sent_flags;
  } cases[] = {
      {plain + 100, 0x1, 0x2},  // uncached: the cache bit goes
      {cached + 100, 0x1, 0x3},
      {cached + 100, 0x0, 0x2},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(xlnkDMASubmit(channel_, k.buffer, 4096, 3, 7, in, 2, k.flags, &transfer_), 0);
    const auto block = last_block();
    EXPECT_EQ(ioctls().back().address, 0xC0045808u);
    EXPECT_EQ(field(block, 0), channel_->handle);
    // Offset 4 holds the physical address of the pointer given and offset 12 its distance into its
    // table region, 100.
    EXPECT_EQ(field(block, 4), xlnkGetBufPhyAddr(k.buffer));
    EXPECT_EQ(field(block, 12), 100u);
    EXPECT_EQ(field(block, 16), 4096u);
    // Length at 16, the fourth argument at 32; of the seven input words only five go out, from
    // offset 40, then the output count 2 at 60 and flags at 64.
    EXPECT_EQ(field(block, 32), 3u);
    EXPECT_EQ(field(block, 36), 5u);  // at most five extra words
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(field(block, 40 + 4 * i), in[i]);
    EXPECT_EQ(field(block, 60), 2u);
    EXPECT_EQ(field(block, 64), k.sent_flags);
    for (uint32_t offset : {8u, 20u, 24u, 28u, 68u, 72u, 76u, 80u, 84u})
      EXPECT_EQ(field(block, offset), 0u) << offset;
    // Without flag 0x4 the transfer is not polled.
    EXPECT_EQ(transfer_->poll, 0);
    EXPECT_EQ(xlnkDMAWait(transfer_, 0, nullptr), 0);
  }
  EXPECT_EQ(driver().channels()[0].submissions.back().words_in.size(), 5u);
}

// A buffer outside the table is sent by its own address cut to 32 bits, offset 0 and unchanged
// flags; 0x7FFFFF bytes pass, but 0x800000, exactly 8 MiB, is refused with no request sent.
TEST_F(SgDma, SubmitOutsideTheTable_IsLimitedTo8MiB) {
  static uint8_t outside[16];
  ASSERT_EQ(xlnkDMASubmit(channel_, outside, 0x7FFFFF, 0, 0, nullptr, 0, 0x1, &transfer_), 0);
  EXPECT_EQ(field(last_block(), 4), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(outside)));
  EXPECT_EQ(field(last_block(), 12), 0u);
  EXPECT_EQ(field(last_block(), 64), 0x1u);  // flags as given
  EXPECT_EQ(xlnkDMAWait(transfer_, 0, nullptr), 0);
  const size_t sent = ioctls().size();
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnkDMASubmit(channel_, outside, 0x800000, 0, 0, nullptr, 0, 0, &transfer_), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Unable to send buffer greater than 8MB over sg_dma that is not allocated "
            "through sds_alloc()\n"
            "       Either allocate this buffer using sds_alloc(), or copy this buffer into an "
            "sds_allocated buffer before transfer\n");
  EXPECT_EQ(ioctls().size(), sent);
}

// A null channel, zero length or null transfer pointer gives 1; a handle the driver rejects gives
// -1 and nulls the transfer; a null wait or release gives 1, and releasing handle 0 gives 2.
TEST_F(SgDma, InvalidArguments_AndDriverRefusal) {
  static uint8_t buffer[16];
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnkDMASubmit(nullptr, buffer, 16, 0, 0, nullptr, 0, 0, &transfer_), 1);
  EXPECT_EQ(xlnkDMASubmit(channel_, buffer, 0, 0, 0, nullptr, 0, 0, &transfer_), 1);
  EXPECT_EQ(xlnkDMASubmit(channel_, buffer, 16, 0, 0, nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: invalid (null) argument value detected\n"
            "ERROR: invalid (null) argument value detected\n"
            "ERROR: invalid (null) argument value detected\n");
  xlnk_dma_channel_t stale = *channel_;
  stale.handle = 999;
  // Made non-null first so the check below shows the failed submit wrote null.
  transfer_ = reinterpret_cast<xlnk_dma_transfer_t*>(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnkDMASubmit(&stale, buffer, 16, 0, 0, nullptr, 0, 0, &transfer_), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: ioctl status -1\n");
  EXPECT_EQ(transfer_, nullptr);
  EXPECT_EQ(xlnkDMAWait(nullptr, 0, nullptr), 1);
  EXPECT_EQ(xlnkDMARelease(nullptr), 1);
  stale.handle = 0;
  EXPECT_EQ(xlnkDMARelease(&stale), 2);
}

// In polling mode the wait spins on the descriptor's status word, acknowledges in
// its control word, then fetches the extra output words.
TEST_F(SgDma, PollingWait_AcknowledgesTheDescriptor_AndCopiesTheWords) {
  auto* buffer = static_cast<uint8_t*>(xlnkAllocBuf(4096));
  const unsigned in[3] = {0xA, 0xB, 0xC};
  ASSERT_EQ(xlnkDMASubmit(channel_, buffer, 4096, 0, 3, in, 2, 0x4, &transfer_), 0);
  // Flag 0x4 gains 0x2, giving 0x6, and the transfer polls the descriptor 64 * bd_index bytes into
  // the mapped area.
  EXPECT_EQ(field(last_block(), 64), 0x6u);
  EXPECT_EQ(transfer_->poll, 1);
  const uint32_t index = driver().channels()[0].submissions.back().bd_index;
  auto* desc = static_cast<uint8_t*>(channel_->bd_virt) + 64 * index;
  EXPECT_EQ(transfer_->desc, desc);
  const uint32_t handle = transfer_->handle;
  unsigned out[4] = {0, 0, 0, 0xEE};
  // Asking for two words sends the wait with the handle and count 2; only out[0] and out[1] are
  // filled, with 0xA and 0xB, and out[2] keeps its 0.
  EXPECT_EQ(xlnkDMAWait(transfer_, 2, out), 0);
  // The acknowledgement sets bit 0 of the 32-bit word at byte 56.
  EXPECT_EQ(*static_cast<uint32_t*>(static_cast<void*>(desc + 56)) & 1u, 1u);
  EXPECT_EQ(ioctls().back().address, 0xC0045809u);
  EXPECT_EQ(field(ioctls().back().bytes, 0), handle);
  EXPECT_EQ(field(ioctls().back().bytes, 4), 2u);
  EXPECT_EQ(out[0], 0xAu);
  EXPECT_EQ(out[1], 0xBu);
  EXPECT_EQ(out[2], 0u);
  EXPECT_EQ(driver().channels()[0].waits, std::vector<uint32_t>{handle});
}

// Release removes the descriptor mapping, one live mapping fewer, and sends the handle with code
// 0xC004580A, after which the driver lists no channel.
TEST_F(SgDma, Release_UnmapsAndSendsTheHandle) {
  const uint32_t handle = channel_->handle;
  const size_t live = board_->memory().live_mappings();
  EXPECT_EQ(xlnkDMARelease(channel_), 0);
  channel_ = nullptr;
  EXPECT_EQ(board_->memory().live_mappings(), live - 1);
  EXPECT_EQ(ioctls().back().address, 0xC004580Au);
  EXPECT_EQ(field(ioctls().back().bytes, 0), handle);
  EXPECT_TRUE(driver().channels().empty());
}

}  // namespace
