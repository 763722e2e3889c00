// The input GPIO model: data and direction per channel, and the HDMI input's enable
// and ready lines.
#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/devices/gpio.h"
#include "emu/io/hdmi_source.h"
#include "register_window.h"

namespace {

class GpioModel : public testing::Test {
 protected:
  explicit GpioModel(emu::BoardBuilder builder = {}) : board_(builder.build()), regs_(0x41210000) {}
  // What the capture does: channel 1 outputs with bit 0 high, channel 2 bit 0 an input.
  void enable_input() {
    regs_.write(0x04, 0);
    regs_.write(0x0C, 1);
    regs_.write(0x00, 1);
  }
  std::unique_ptr<emu::Board> board_;
  fctest::RegisterWindow regs_;
};

TEST_F(GpioModel, ResetState_AllInputsLow) {
  EXPECT_EQ(regs_.read(0x04), 0xFFFFFFFFu);
  EXPECT_EQ(regs_.read(0x0C), 0xFFFFFFFFu);
  EXPECT_EQ(regs_.read(0x00), 0u);
  EXPECT_EQ(regs_.read(0x08), 0u);  // the input is not enabled yet
}

TEST_F(GpioModel, ReadyOnceEnabled_OutputsReadTheirLatch) {
  enable_input();
  EXPECT_EQ(regs_.read(0x08), 1u);
  regs_.write(0x08, 0x6);  // output bits of channel 2
  EXPECT_EQ(regs_.read(0x08), 0x7u);
  regs_.write(0x00, 0);  // input disabled
  EXPECT_EQ(regs_.read(0x08), 0x6u);
  regs_.write(0x04, 1);  // the enable line as an input: not driven
  regs_.write(0x00, 1);
  EXPECT_EQ(regs_.read(0x08) & 1, 0u);
}

TEST_F(GpioModel, SourceUnplugged_NotReady_SaidOnce) {
  enable_input();
  board_->component<emu::HdmiSource>()->connect({emu::InputConfig::Kind::None, {}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(regs_.read(0x08), 0u);
  EXPECT_EQ(regs_.read(0x08), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: input GPIO: no HDMI source is connected; waiting for one\n");
  EXPECT_EQ(board_->memory().device_at<emu::Gpio>(0x41210000)->not_ready_polls(), 2u);
  board_->component<emu::HdmiSource>()->connect({});
  EXPECT_EQ(regs_.read(0x08), 1u);
}

TEST_F(GpioModel, InterruptRegisters) {
  regs_.write(0x11C, 0xFFFFFFFF);
  EXPECT_EQ(regs_.read(0x11C), 0x80000000u);
  regs_.write(0x128, 0xFF);
  EXPECT_EQ(regs_.read(0x128), 0x3u);
  regs_.write(0x120, 0x3);  // write 1 to clear: nothing pending
  EXPECT_EQ(regs_.read(0x120), 0u);
}

}  // namespace
