// The video DMA model, register by register.
#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/devices/vdma.h"
#include "register_window.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr uint32_t kFrame0 = 0x1F000000;
constexpr uint32_t kFrame1 = 0x1F1C2000;
constexpr uint32_t kFrame2 = 0x1F384000;

class VdmaModel : public testing::Test {
 protected:
  explicit VdmaModel(emu::BoardBuilder builder = {})
      : clock_(std::make_shared<emu::SteppedClock>(1'000'000)),
        board_(builder.clock(clock_).build()),
        regs_(0x43000000) {}

  // Runs the write channel (registers from 0x30) or the read channel (from 0x00) on
  // three 720-line frames of 2560 bytes.
  void run(bool write_channel) {
    const uint32_t control = write_channel ? 0x30 : 0x00;
    const uint32_t frame_regs = write_channel ? 0xA0 : 0x50;
    regs_.write(frame_regs + 0x4, 2560);
    regs_.write(frame_regs + 0x8, 2560);
    regs_.write(frame_regs + 0xC, kFrame0);
    regs_.write(frame_regs + 0x10, kFrame1);
    regs_.write(frame_regs + 0x14, kFrame2);
    regs_.write(control, 0x00010003);  // run, circular
    regs_.write(frame_regs, 720);
  }
  emu::Vdma& model() const { return *board_->memory().device_at<emu::Vdma>(0x43000000); }

  std::shared_ptr<emu::SteppedClock> clock_;
  std::unique_ptr<emu::Board> board_;
  fctest::RegisterWindow regs_;
};

TEST_F(VdmaModel, ResetState_BothChannelsHalted) {
  ASSERT_TRUE(regs_.mapped());
  EXPECT_EQ(regs_.read(0x00), 0x00010002u);
  EXPECT_EQ(regs_.read(0x04), 0x1u);
  EXPECT_EQ(regs_.read(0x30), 0x00010002u);
  EXPECT_EQ(regs_.read(0x34), 0x1u);
  EXPECT_EQ(regs_.read(0x28), 0u);
  EXPECT_EQ(regs_.read(0x48), 3u);
  EXPECT_NE(regs_.read(0x2C), 0u);
}

TEST_F(VdmaModel, RunIdleBusyHalted) {
  regs_.write(0x00, 0x00010003);
  EXPECT_EQ(regs_.read(0x04), 0x2u);  // running, waiting for its line count: idle
  run(false);
  EXPECT_EQ(regs_.read(0x04), 0x0u);  // transferring
  EXPECT_TRUE(model().scan(emu::Vdma::Channel::Read).active);
  regs_.write(0x04, 0x3);  // halted and idle are read-only
  EXPECT_EQ(regs_.read(0x04), 0x0u);
  regs_.write(0x00, 0x00010002);
  EXPECT_EQ(regs_.read(0x04), 0x0u);  // stopping: its frame is still in flight
  EXPECT_FALSE(model().scan(emu::Vdma::Channel::Read).active);  // but it takes no new one
  clock_->advance(emu::Vdma::kFramePeriodNs);
  EXPECT_EQ(regs_.read(0x04), 0x1u);
  EXPECT_EQ(regs_.read(0x34), 0x1u);  // the other channel never ran
}

// A cleared run bit halts the channel at the end of the frame in flight, wherever in
// that frame it was cleared.
TEST_F(VdmaModel, Stop_HaltsAtTheEndOfTheFrameInFlight) {
  constexpr uint64_t kPeriod = emu::Vdma::kFramePeriodNs;
  for (uint64_t into_frame :
       {uint64_t{0}, uint64_t{1}, kPeriod / 2, kPeriod - 1, 2 * kPeriod + 5}) {
    run(false);
    clock_->advance(into_frame);
    regs_.write(0x00, 0x00010002);
    regs_.write(0x50, 720);  // a line count does not start a stopped channel
    const uint64_t left = kPeriod - into_frame % kPeriod;
    clock_->advance(left - 1);
    EXPECT_EQ(regs_.read(0x04), 0x0u) << into_frame;
    EXPECT_FALSE(model().scan(emu::Vdma::Channel::Read).active) << into_frame;
    clock_->advance(1);
    EXPECT_EQ(regs_.read(0x04), 0x1u) << into_frame;
  }
  // A channel whose transfers never started has no frame in flight.
  regs_.write(0x30, 0x00010003);
  regs_.write(0x30, 0x00010002);
  EXPECT_EQ(regs_.read(0x34), 0x1u);
}

// Polled back to back, as the display's stop does, the status says busy for a while.
TEST_F(VdmaModel, Stop_PollUntilHaltedLoops) {
  run(false);
  clock_->set_step_per_read(1'000'000);  // 1 ms per clock reading
  regs_.write(0x00, 0x00010002);
  int polls = 0;
  while ((regs_.read(0x04) & 0x3) == 0 && polls < 100) ++polls;
  EXPECT_GE(polls, 8);
  EXPECT_LT(polls, 100);
  EXPECT_EQ(regs_.read(0x04) & 0x3, 0x1u);
}

TEST_F(VdmaModel, RunSetAgainWhileStopping_RunsAndWaitsForItsLineCount) {
  run(false);
  regs_.write(0x00, 0x00010002);
  regs_.write(0x00, 0x00010003);
  EXPECT_EQ(regs_.read(0x04), 0x2u);  // running, idle
  regs_.write(0x50, 720);
  EXPECT_EQ(regs_.read(0x04), 0x0u);
  EXPECT_TRUE(model().scan(emu::Vdma::Channel::Read).active);
}

TEST_F(VdmaModel, GeometryErrors_AreWriteOneToClear) {
  regs_.write(0x00, 0x00010003);
  regs_.write(0x50, 0);                // no lines
  EXPECT_EQ(regs_.read(0x04), 0x12u);  // idle, internal error
  regs_.write(0x5C, 0x30000000);       // beyond the 512 MiB of memory
  regs_.write(0x54, 2560);
  regs_.write(0x58, 2560);
  regs_.write(0x50, 720);
  EXPECT_EQ(regs_.read(0x04) & 0xFF0, 0x50u);  // internal and decode errors
  regs_.write(0x04, 0x40);
  EXPECT_EQ(regs_.read(0x04) & 0xFF0, 0x10u);
  regs_.write(0x04, 0xFFFFFFFF);
  EXPECT_EQ(regs_.read(0x04), 0x0u);
}

TEST_F(VdmaModel, ParkRegister_FramesAndWorkingFrames) {
  run(true);
  regs_.write(0x28, 0xFFFFFFFF);
  EXPECT_EQ(regs_.read(0x28) & 0x1F1F, 0x1F1Fu);  // only the frame fields are writable
  regs_.write(0x28, 0x0201);
  regs_.write(0x30, 0x00010001);             // parked
  EXPECT_EQ(regs_.read(0x28), 0x02000201u);  // the write channel works on frame 2
  const emu::Vdma::Scan scan = model().scan(emu::Vdma::Channel::Write);
  EXPECT_TRUE(scan.active && scan.parked);
  EXPECT_EQ(scan.frame, 2u);
  EXPECT_EQ(scan.address, kFrame2);
  regs_.write(0x28, 0x0501);  // frame 5 of three: nothing to write
  EXPECT_FALSE(model().scan(emu::Vdma::Channel::Write).active);
}

TEST_F(VdmaModel, Circular_CyclesThroughTheFrameStoresAt60Hz) {
  run(false);
  for (uint32_t expected : {0u, 1u, 2u, 0u}) {
    EXPECT_EQ((regs_.read(0x28) >> 16) & 0x1F, expected);
    EXPECT_EQ(model().scan(emu::Vdma::Channel::Read).frame, expected);
    clock_->advance(emu::Vdma::kFramePeriodNs);
  }
}

TEST_F(VdmaModel, ChannelReset_ClearsOnlyThatChannel) {
  run(true);
  run(false);
  regs_.write(0x28, 0x0201);
  regs_.write(0x34, 0);
  regs_.write(0x30, 0x4);
  EXPECT_EQ(regs_.read(0x30), 0x00010002u);
  EXPECT_EQ(regs_.read(0x34), 0x1u);
  EXPECT_EQ(regs_.read(0xA4), 0u);
  EXPECT_EQ(regs_.read(0xAC), 0u);
  EXPECT_EQ(regs_.read(0x28) & 0x1F1F, 0x0001u);
  EXPECT_EQ(regs_.read(0x04), 0x0u);  // the read channel still transfers
  EXPECT_EQ(regs_.read(0x5C), kFrame0);
}

TEST_F(VdmaModel, UnimplementedRegisters_ReportedOnce) {
  CaptureStderr();
  regs_.read(0x200);
  regs_.read(0x200);
  regs_.write(0x204, 1);
  EXPECT_EQ(GetCapturedStderr(),
            "emu: video DMA: read of unimplemented register at offset 0x200\n"
            "emu: video DMA: write of unimplemented register at offset 0x204\n");
}

class VdmaModelFaults : public VdmaModel {
 protected:
  VdmaModelFaults()
      : VdmaModel(emu::BoardBuilder().vdma_error_bits().vdma_reset_stuck().vdma_stays_halted()) {}
};

TEST_F(VdmaModelFaults, ErrorBitsStuckResetAndHaltedChannel) {
  CaptureStderr();
  run(false);
  EXPECT_EQ(regs_.read(0x04) & 0x1, 0x1u);  // stays halted
  EXPECT_FALSE(model().scan(emu::Vdma::Channel::Read).active);

  regs_.write(0x30, 0x4);
  EXPECT_EQ(regs_.read(0x30), 0x00010006u);
  regs_.write(0x30, 0x1);  // ignored while resetting
  EXPECT_EQ(regs_.read(0x30), 0x00010006u);
  EXPECT_EQ(model().stuck_reset_polls(), 2u);
  model().set_reset_stuck(false);
  EXPECT_EQ(regs_.read(0x30), 0x00010002u);
  EXPECT_EQ(GetCapturedStderr(),
            "emu: video DMA: the write channel's reset never completes; waiting\n");
}

class VdmaModelErrorBits : public VdmaModel {
 protected:
  VdmaModelErrorBits() : VdmaModel(emu::BoardBuilder().vdma_error_bits()) {}
};

TEST_F(VdmaModelErrorBits, ReadChannelReportsErrorsOnceItRuns) {
  EXPECT_EQ(regs_.read(0x04) & 0xFF0, 0u);
  run(true);
  EXPECT_EQ(regs_.read(0x34) & 0xFF0, 0u);  // only the read channel
  run(false);
  const uint32_t errors = regs_.read(0x04) & 0xFF0;
  EXPECT_NE(errors, 0u);
  regs_.write(0x04, errors);
  EXPECT_EQ(regs_.read(0x04) & 0xFF0, 0u);
}

}  // namespace
