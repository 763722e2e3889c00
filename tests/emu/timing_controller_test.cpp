// The timing controller model, register by register.
#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/devices/timing_controller.h"
#include "register_window.h"

namespace {

// Tests the timing controller model by writing its registers through a /dev/mem window and
// comparing them with output(), the timing the model actually drives. Timing writes stay pending
// until control bit 0x2 enables register updates; after that they apply at once. Bit 0x4 runs the
// generator, and the own-source bits decide which values come from its registers rather than the
// detector.
class TimingControllerModel : public testing::Test {
 protected:
  TimingControllerModel() : board_(emu::BoardBuilder().build()), regs_(0x43C00000) {}
  emu::TimingController::Output output() const {
    return board_->memory().device_at<emu::TimingController>(0x43C00000)->output();
  }
  std::unique_ptr<emu::Board> board_;
  fctest::RegisterWindow regs_;
};

TEST_F(TimingControllerModel, TimingTakesEffectOnlyWithRegisterUpdates) {
  regs_.write(0x000, 0x4 | 0x2000);  // generator on, active size from its registers
  regs_.write(0x060, 1280 | 720 << 16);
  regs_.write(0x068, 0x40);  // interlaced
  regs_.write(0x06C, 0x0C);  // syncs active-high
  regs_.write(0x070, 1650);
  regs_.write(0x074, 750 | 752 << 16);
  regs_.write(0x078, 1390 | 1430 << 16);
  regs_.write(0x080, 725 | 730 << 16);
  regs_.write(0x08C, 726 | 731 << 16);
  EXPECT_EQ(regs_.read(0x060), 1280u | 720u << 16);
  EXPECT_EQ(output().width, 0u);  // written, not in effect
  // Setting 0x2 brings every pending write into effect together.
  regs_.write(0x000, 0x4 | 0x2000 | 0x2);
  const emu::TimingController::Output out = output();
  EXPECT_TRUE(out.running);
  EXPECT_EQ(out.own_sources, 0x2000u);
  EXPECT_EQ(out.width, 1280u);
  EXPECT_EQ(out.height, 720u);
  EXPECT_EQ(out.h_total, 1650u);
  EXPECT_EQ(out.h_sync_start, 1390u);
  EXPECT_EQ(out.h_sync_end, 1430u);
  EXPECT_EQ(out.v_total, 750u);  // field 0
  EXPECT_EQ(out.v_sync_start, 725u);
  EXPECT_EQ(out.v_sync_end, 730u);
  EXPECT_EQ(out.polarity, 0x0Cu);
  EXPECT_FALSE(out.interlaced);         // taken from the detector, which sees no input
  regs_.write(0x060, 640 | 480 << 16);  // updates on: at once
  EXPECT_EQ(output().width, 640u);
  regs_.write(0x000, 0x4 | 0x2 | 0x1000);  // interlacing from its own registers
  EXPECT_TRUE(output().interlaced);
  EXPECT_EQ(output().own_sources, 0x1000u);
  regs_.write(0x000, 0x2);
  EXPECT_FALSE(output().running);
}

TEST_F(TimingControllerModel, RegisterSemantics) {
  regs_.write(0x06C, 0xFFFFFFFF);
  // Polarity keeps its low seven bits and active size keeps 13 bits per half, so all-ones reads
  // back as 0x7F and 0x1FFF1FFF.
  EXPECT_EQ(regs_.read(0x06C), 0x7Fu);
  regs_.write(0x060, 0xFFFFFFFF);
  EXPECT_EQ(regs_.read(0x060), 0x1FFF1FFFu);
  const uint32_t version = regs_.read(0x010);
  regs_.write(0x010, 0);
  // The version register ignores writes.
  EXPECT_EQ(regs_.read(0x010), version);
  regs_.write(0x000, 0x7);
  regs_.write(0x000, 0x80000000);  // reset clears itself and everything else
  EXPECT_EQ(regs_.read(0x000), 0u);
  EXPECT_EQ(regs_.read(0x06C), 0u);
  EXPECT_EQ(regs_.read(0x060), 0u);
  testing::internal::CaptureStderr();
  // Unimplemented offsets are reported on stderr.
  regs_.read(0x200);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: output timing controller: read of unimplemented register at offset 0x200\n");
}

}  // namespace
