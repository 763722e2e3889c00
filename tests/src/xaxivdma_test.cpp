// The video DMA driver against the emulated core.
#include "vdma/xaxivdma.h"

#include <gtest/gtest.h>

#include "support/wait_until.h"
#include "video_rig.h"
#include "xstatus.h"

namespace {

using fctest::kVdmaPhys;
using fctest::VideoRig;
using Pair = std::pair<uint64_t, uint32_t>;

// A valid setup for one 720-line frame whose lines are 2560 bytes, with the stride equal to the
// line length so lines lie back to back. Circular mode is set, and the three stores are the rig's
// frames.
VdmaChannelSetup frame_setup(const VideoRig& rig) {
  VdmaChannelSetup s{};
  s.vSize = 720;
  s.hSizeBytes = 2560;
  s.strideBytes = 2560;
  s.circular = 1;
  for (int i = 0; i < 3; ++i) s.frameStoreAddrs[i] = rig.frames[i];
  return s;
}

TEST(XAxiVdmaConfig, OneCoreWithBothChannels) {
  const XAxiVdma_Config* c = XAxiVdma_LookupConfig(0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->BaseAddress, 0x43000000u);
  EXPECT_EQ(c->MaxFrameStoreNum, 3);
  EXPECT_TRUE(c->HasMm2S && c->HasS2Mm);
  EXPECT_FALSE(c->HasMm2SDRE || c->HasS2MmDRE || c->HasSG);
  EXPECT_EQ(c->Mm2SWordLen, 64);
  EXPECT_EQ(c->S2MmStreamWidth, 16);
  EXPECT_EQ(c->Mm2SBufDepth, 2048);
  EXPECT_EQ(c->AddrWidth, 32);
  EXPECT_EQ(XAxiVdma_LookupConfig(1), nullptr);
}

// Initialisation writes 0x4 to each channel's control register, read channel at offset 0x00 and
// write channel at 0x30, and nothing else.
TEST(XAxiVdmaInit, ResetsBothChannels) {
  VideoRig rig;
  XAxiVdma vdma{};
  EXPECT_EQ(XAxiVdma_CfgInitialize(&vdma, XAxiVdma_LookupConfig(0), rig.base(kVdmaPhys)), 0);
  const auto w = rig.writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], Pair(0x43000000, 0x4));
  EXPECT_EQ(w[1], Pair(0x43000030, 0x4));
  // The same configuration with a base address of 0 is refused.
  EXPECT_EQ(XAxiVdma_CfgInitialize(&vdma, XAxiVdma_LookupConfig(0), 0), XST_FAILURE);
}

TEST(XAxiVdmaInit, ResetThatNeverCompletes_GivesUpWith1) {
  // Stderr is captured before the rig is built, because the emulator's warning is printed while
  // the constructor initialises the driver.
  testing::internal::CaptureStderr();
  VideoRig rig(emu::BoardBuilder().vdma_reset_stuck());
  EXPECT_EQ(rig.vdma_status, XST_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: video DMA: the read channel's reset never completes; waiting\n");
  // The driver polls exactly XAXIVDMA_RESET_POLLS times before giving up.
  EXPECT_EQ(rig.vdma_model().stuck_reset_polls(), uint64_t{XAXIVDMA_RESET_POLLS});
  // Operations on a driver that did not initialise find no channel.
  const VdmaChannelSetup s = frame_setup(rig);
  EXPECT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_READ, &s), XST_DEVICE_NOT_FOUND);
}

// Each case breaks one field of a valid setup just past its limit. The accepted extremes checked
// afterwards are 8191 lines, 65535 bytes for line and stride, and a frame delay of 15.
TEST(XAxiVdmaConfigure, ArgumentChecks) {
  VideoRig rig;
  struct Case {
    const char* what;
    void (*spoil)(VdmaChannelSetup&);
  };
  const Case cases[] = {
      {"no lines", [](VdmaChannelSetup& s) { s.vSize = 0; }},
      {"8192 lines", [](VdmaChannelSetup& s) { s.vSize = 8192; }},
      {"empty line", [](VdmaChannelSetup& s) { s.hSizeBytes = 0; }},
      {"line too long", [](VdmaChannelSetup& s) { s.hSizeBytes = 65536; }},
      {"no stride", [](VdmaChannelSetup& s) { s.strideBytes = 0; }},
      {"stride too long", [](VdmaChannelSetup& s) { s.strideBytes = 65536; }},
      {"frame delay 16", [](VdmaChannelSetup& s) { s.frameDelay = 16; }},
      {"negative frame delay", [](VdmaChannelSetup& s) { s.frameDelay = -1; }},
  };
  for (const Case& c : cases) {
    VdmaChannelSetup s = frame_setup(rig);
    c.spoil(s);
    EXPECT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_READ, &s), XST_INVALID_PARAM) << c.what;
  }
  VdmaChannelSetup s = frame_setup(rig);
  s.vSize = 8191;
  s.hSizeBytes = s.strideBytes = 65535;
  s.frameDelay = 15;
  EXPECT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_READ, &s), XST_SUCCESS);
  // Register 0x58 packs the frame delay at bit 24 with the stride in the low 16 bits: 15 << 24 |
  // 65535 = 0x0F00FFFF.
  EXPECT_EQ(rig.reg(kVdmaPhys, 0x58), 0x0F00FFFFu);
  EXPECT_EQ(XAxiVdma_DmaConfig(&rig.vdma, 3, &s), XST_DEVICE_NOT_FOUND);

  // A store address 4 bytes past a frame start is refused. The log is cleared first so the check
  // can show that the refusal happens before any register is written.
  uint32_t addresses[3] = {rig.frames[0], rig.frames[1] + 4, rig.frames[2]};
  rig.board->log().clear();
  EXPECT_EQ(XAxiVdma_DmaSetBufferAddr(&rig.vdma, XAXIVDMA_READ, addresses), XST_INVALID_PARAM);
  EXPECT_TRUE(rig.writes().empty());
}

TEST(XAxiVdmaStart, ConfigureAddressStartPark_WriteChannel) {
  VideoRig rig;
  const VdmaChannelSetup s = frame_setup(rig);
  // Parking is refused on a channel that has not been started.
  EXPECT_EQ(XAxiVdma_StartParking(&rig.vdma, 1, XAXIVDMA_WRITE), XST_FAILURE);  // not running
  ASSERT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_WRITE, &s), 0);
  ASSERT_EQ(XAxiVdma_DmaSetBufferAddr(&rig.vdma, XAXIVDMA_WRITE, s.frameStoreAddrs), 0);
  rig.board->log().clear();
  // Starting takes exactly two writes. The control register gets run and circular, and the
  // vertical size at 0xA0 comes last because it starts the transfers.
  ASSERT_EQ(XAxiVdma_DmaStart(&rig.vdma, XAXIVDMA_WRITE), 0);
  const auto w = rig.writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0], Pair(0x43000030, 0x00010003));  // run, circular
  EXPECT_EQ(w[1], Pair(0x430000A0, 720));         // the line count starts the transfers
  EXPECT_EQ(XAxiVdma_IsBusy(&rig.vdma, XAXIVDMA_WRITE), 1);

  EXPECT_EQ(XAxiVdma_StartParking(&rig.vdma, 16, XAXIVDMA_WRITE), XST_INVALID_PARAM);
  EXPECT_EQ(XAxiVdma_StartParking(&rig.vdma, 2, XAXIVDMA_WRITE), 0);
  // Bits 8-12 of 0x28 hold the write channel's park frame, so parking on frame 2 reads back 0x0200
  // under the mask.
  EXPECT_EQ(rig.reg(kVdmaPhys, 0x28) & 0x1F1F, 0x0200u);
  EXPECT_EQ(rig.reg(kVdmaPhys, 0x30) & 0x2, 0u);  // circular mode cleared
  // The emulated channel confirms the parked scan: active on frames[2] with the configured
  // geometry.
  const emu::Vdma::Scan scan = rig.vdma_model().scan(emu::Vdma::Channel::Write);
  EXPECT_TRUE(scan.active && scan.parked);
  EXPECT_EQ(scan.address, rig.frames[2]);
  EXPECT_EQ(scan.lines, 720u);
  EXPECT_EQ(scan.line_bytes, 2560u);
  EXPECT_EQ(scan.stride, 2560u);

  // A stopped channel halts once the frame in flight has ended.
  XAxiVdma_DmaStop(&rig.vdma, XAXIVDMA_WRITE);
  // wait_until polls because the halt comes only after the frame in flight ends.
  EXPECT_TRUE(fctest::wait_until([&] { return XAxiVdma_IsBusy(&rig.vdma, XAXIVDMA_WRITE) == 0; }));
  EXPECT_EQ(rig.reg(kVdmaPhys, 0x34) & 0x1, 0x1u);  // halted
  EXPECT_EQ(XAxiVdma_StartParking(&rig.vdma, 0, XAXIVDMA_WRITE), XST_FAILURE);
}

TEST(XAxiVdmaStart, ChannelThatStaysHalted_Returns9) {
  VideoRig rig(emu::BoardBuilder().vdma_stays_halted());
  const VdmaChannelSetup s = frame_setup(rig);
  // Starting before DmaConfig is a plain failure; after configuration, a channel that never leaves
  // halt gives XST_DMA_ERROR instead.
  EXPECT_EQ(XAxiVdma_DmaStart(&rig.vdma, XAXIVDMA_READ), XST_FAILURE);  // never configured
  ASSERT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_READ, &s), 0);
  rig.board->log().enable(false);
  EXPECT_EQ(XAxiVdma_DmaStart(&rig.vdma, XAXIVDMA_READ), XST_DMA_ERROR);
}

TEST(XAxiVdmaReset, ChannelBeingReset_IsBusy) {
  VideoRig rig;
  const VdmaChannelSetup s = frame_setup(rig);
  testing::internal::CaptureStderr();
  // With the reset held stuck, the write channel reports reset not done and refuses configuration
  // and store addresses with XST_DEVICE_BUSY. The read channel is unaffected.
  rig.vdma_model().set_reset_stuck(true);
  XAxiVdma_Reset(&rig.vdma, XAXIVDMA_WRITE);
  EXPECT_EQ(rig.writes().back(), Pair(0x43000030, 0x4));
  EXPECT_NE(XAxiVdma_ResetNotDone(&rig.vdma, XAXIVDMA_WRITE), 0);
  EXPECT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_WRITE, &s), XST_DEVICE_BUSY);
  EXPECT_EQ(XAxiVdma_DmaSetBufferAddr(&rig.vdma, XAXIVDMA_WRITE, s.frameStoreAddrs),
            XST_DEVICE_BUSY);
  EXPECT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_READ, &s), 0);  // the other channel works
  rig.vdma_model().set_reset_stuck(false);
  EXPECT_EQ(XAxiVdma_ResetNotDone(&rig.vdma, XAXIVDMA_WRITE), 0);
  EXPECT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_WRITE, &s), 0);
  // The emulator's warning about the stuck reset is discarded.
  testing::internal::GetCapturedStderr();
}

TEST(XAxiVdmaErrors, ReadAndClear) {
  VideoRig rig(emu::BoardBuilder().vdma_error_bits());
  const VdmaChannelSetup s = frame_setup(rig);
  // No errors are reported before the channel runs.
  EXPECT_EQ(XAxiVdma_GetDmaChannelErrors(&rig.vdma, XAXIVDMA_READ), 0u);
  ASSERT_EQ(XAxiVdma_DmaConfig(&rig.vdma, XAXIVDMA_READ, &s), 0);
  ASSERT_EQ(XAxiVdma_DmaSetBufferAddr(&rig.vdma, XAXIVDMA_READ, s.frameStoreAddrs), 0);
  ASSERT_EQ(XAxiVdma_DmaStart(&rig.vdma, XAXIVDMA_READ), 0);
  const uint32_t errors = XAxiVdma_GetDmaChannelErrors(&rig.vdma, XAXIVDMA_READ);
  EXPECT_NE(errors, 0u);
  // All reported error bits lie within the 0xFF0 mask.
  EXPECT_EQ(errors & ~0xFF0u, 0u);
  EXPECT_EQ(XAxiVdma_ClearDmaChannelErrors(&rig.vdma, XAXIVDMA_READ, 0xFFFFFFFF), 0);
  // Asking to clear every bit writes only the error mask 0xFF0 to the read channel's status
  // register at 0x04.
  EXPECT_EQ(rig.writes().back(), Pair(0x43000004, 0xFF0));
  EXPECT_EQ(XAxiVdma_GetDmaChannelErrors(&rig.vdma, XAXIVDMA_READ), 0u);
  EXPECT_EQ(XAxiVdma_IsBusy(&rig.vdma, XAXIVDMA_READ), 1);  // clearing left it running
}

}  // namespace
