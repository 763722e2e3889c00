// The simple-mode DMA engines, register by register, with the accelerator between
// them.
#include <gtest/gtest.h>

#include "accelerator_rig.h"
#include "emu/clock.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using SimpleDma = fctest::AcceleratorRig;

// Tests two simple-mode DMA engines through AcceleratorRig: feed moves a frame from memory into
// the accelerator, and drain moves the result back to memory. Each engine's memory-to-stream
// channel has control at 0x00 and status at 0x04, and its stream-to-memory channel uses 0x30 and
// 0x34. In status, 0x1 means halted and 0x1002 means idle with the completion interrupt. A frame
// is 1843200 bytes, and transfers that cannot complete must say why on stderr.
TEST_F(SimpleDma, AfterReset_BothChannelsHalted) {
  for (const fctest::RegisterWindow* engine : {&feed(), &drain()}) {
    EXPECT_EQ(engine->read(0x00), 0u);
    EXPECT_EQ(engine->read(0x04), 0x1u);
    EXPECT_EQ(engine->read(0x30), 0u);
    EXPECT_EQ(engine->read(0x34), 0x1u);
  }
}

TEST_F(SimpleDma, Running_NotIdleBeforeItsFirstTransfer) {
  feed().write(0x00, 1);
  EXPECT_EQ(feed().read(0x00), 1u);
  // With run set but no transfer started, the channel is neither halted nor idle, so status reads
  // 0.
  EXPECT_EQ(feed().read(0x04), 0x0u);
}

TEST_F(SimpleDma, Frame_ThroughTheAccelerator_BothIdle_ByteCountInTheLength) {
  load(kIn, "baboon.jpg");
  start();
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes);
  EXPECT_EQ(send_status(), 0x1002u);  // idle, completion interrupt
  EXPECT_EQ(receive_status(), 0x1002u);
  // Drain's length register holds the bytes actually moved, and both address registers read back
  // what was programmed.
  EXPECT_EQ(drain().read(0x58), kFrameBytes);
  EXPECT_EQ(feed().read(0x18), kIn);
  EXPECT_EQ(drain().read(0x48), kOut);
  EXPECT_TRUE(frame_at(kOut) == overlay_of(kIn));
}

TEST_F(SimpleDma, ReceiveBufferLargerThanTheFrame_GetsTheFrame) {
  start();
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes + 4096);
  EXPECT_EQ(receive_status(), 0x1002u);
  // The larger buffer still completes, and the length reports the frame's bytes rather than the
  // buffer's size.
  EXPECT_EQ(drain().read(0x58), kFrameBytes);
}

TEST_F(SimpleDma, ReceiveProgrammedFirst_CompletesWhenTheInputComes) {
  start();
  receive(kOut, kFrameBytes);
  // The receive alone cannot finish; it completes only once send supplies the input.
  EXPECT_EQ(receive_status(), 0x0u);
  send(kIn, kFrameBytes);
  EXPECT_EQ(receive_status(), 0x1002u);
  EXPECT_EQ(send_status(), 0x1002u);
}

TEST_F(SimpleDma, InterruptBits_WriteOneToClear_IdleStays) {
  start();
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes);
  feed().write(0x04, 0x0002);  // idle is read-only
  EXPECT_EQ(send_status(), 0x1002u);
  // Clearing the interrupt on feed leaves drain's own bit set.
  feed().write(0x04, 0x1000);
  EXPECT_EQ(send_status(), 0x0002u);
  EXPECT_EQ(receive_status(), 0x1002u);
}

// A transfer that cannot be honoured stops its channel: halted, the error bit, the
// error interrupt, run cleared; it never becomes idle.
TEST_F(SimpleDma, TransferThatCannotBeHonoured_StopsTheChannelWithErrorBits) {
  struct Case {
    const char* what;
    bool input;
    uint32_t physical;
    uint32_t length;
    uint32_t status;
  };
  // Lengths two bytes off give 0x4011, and addresses outside memory give 0x4041. For example,
  // 0x1FF00000 + 0x1C2000 = 0x200C2000, which runs past the 512 MiB ending at 0x20000000.
  const Case cases[] = {
      {"input shorter than the frame", true, kIn, kFrameBytes - 2, 0x4011},
      {"input longer than the frame", true, kIn, kFrameBytes + 2, 0x4011},
      {"output shorter than the frame", false, kOut, kFrameBytes - 2, 0x4011},
      {"input outside memory", true, 0x40000000, kFrameBytes, 0x4041},
      {"output running past memory", false, 0x1FF00000, kFrameBytes, 0x4041},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case, so a channel stopped by one case cannot affect the next.
    build();
    CaptureStderr();
    start();
    if (c.input) {
      send(c.physical, c.length);
      EXPECT_EQ(send_status(), c.status) << c.what;
      EXPECT_EQ(feed().read(0x00), 0u) << c.what;
    } else {
      receive(c.physical, c.length);
      EXPECT_EQ(receive_status(), c.status) << c.what;
      EXPECT_EQ(drain().read(0x30), 0u) << c.what;
    }
    EXPECT_NE(GetCapturedStderr(), "") << c.what;
  }
}

TEST_F(SimpleDma, RefusedInput_SaysWhyOnce) {
  CaptureStderr();
  start();
  send(kIn, 100);
  // Two more polls add nothing: each message appears once.
  send_status();
  send_status();
  EXPECT_EQ(GetCapturedStderr(),
            "emu: accelerator adapter: a 100-byte input transfer for a 1843200-byte frame is "
            "refused\n"
            "emu: memory-to-stream DMA: memory-to-stream channel: stopped: the stream refused "
            "the transfer; it will not be idle\n");
}

TEST_F(SimpleDma, AcceleratorNotStarted_EnginesStayBusy_SaidOnce_UntilTheStart) {
  CaptureStderr();
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes);
  // Both engines stay busy across polls, with one message covering both.
  for (int poll = 0; poll < 3; ++poll) {
    EXPECT_EQ(send_status(), 0x0u);
    EXPECT_EQ(receive_status(), 0x0u);
  }
  EXPECT_EQ(GetCapturedStderr(),
            "emu: accelerator adapter: a stream was programmed before the accelerator was "
            "started; its DMA engine stays busy until a start command\n");
  start();
  EXPECT_EQ(send_status(), 0x1002u);
  EXPECT_EQ(receive_status(), 0x1002u);
}

TEST_F(SimpleDma, Reset_DropsTheTransfer_HaltsBothChannels) {
  CaptureStderr();
  send(kIn, kFrameBytes);   // waits for a start
  feed().write(0x30, 0x4);  // the reset of either channel resets the engine
  EXPECT_EQ(send_status(), 0x1u);
  EXPECT_EQ(feed().read(0x34), 0x1u);
  // The reset also clears the programmed length.
  EXPECT_EQ(feed().read(0x28), 0u);
  start();
  receive(kOut, kFrameBytes);
  EXPECT_EQ(receive_status(), 0x0u);  // the dropped input does not run
  // A new send after the start runs normally and lets the waiting receive complete.
  send(kIn, kFrameBytes);
  EXPECT_EQ(receive_status(), 0x1002u);
  GetCapturedStderr();
}

TEST_F(SimpleDma, ChannelWithNothingOnItsStream_StaysBusy_SaidOnce) {
  CaptureStderr();
  drain().write(0x00, 1);  // the draining engine's memory-to-stream channel
  drain().write(0x18, kIn);
  drain().write(0x28, kFrameBytes);
  EXPECT_EQ(drain().read(0x04), 0x0u);
  // A second poll prints no second message.
  EXPECT_EQ(drain().read(0x04), 0x0u);
  EXPECT_EQ(GetCapturedStderr(),
            "emu: stream-to-memory DMA: memory-to-stream channel: nothing is connected to its "
            "stream; the transfer waits\n");
}

TEST_F(SimpleDma, LengthWhileHalted_StartsNothing) {
  CaptureStderr();
  start();
  feed().write(0x18, kIn);
  feed().write(0x28, kFrameBytes);
  // Without the run bit the channel stays halted.
  EXPECT_EQ(send_status(), 0x1u);
  EXPECT_EQ(GetCapturedStderr(),
            "emu: memory-to-stream DMA: memory-to-stream channel: length written while halted; "
            "nothing starts\n");
}

TEST_F(SimpleDma, ZeroLength_StartsNothing) {
  start();
  send(kIn, 0);
  // Zero length leaves the channel running but not idle, with nothing started.
  EXPECT_EQ(send_status(), 0x0u);
}

// At 100 MHz a frame of 921600 pixels takes 9.216 ms of board time.
class SimpleDmaTimed : public SimpleDma {
 protected:
  // Board time comes from a stepped clock the test advances, with the fabric at 100 MHz.
  SimpleDmaTimed() { build(emu::BoardBuilder().clock(clock_).fabric_clock(100)); }
  std::shared_ptr<emu::SteppedClock> clock_ = std::make_shared<emu::SteppedClock>(5000);
};

TEST_F(SimpleDmaTimed, FrameCompletes_NoEarlierThanOnePixelPerClock) {
  load(kIn, "fruits.jpg");
  start();
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes);
  // At one pixel per 10 ns cycle, 921600 pixels take 9,216,000 ns; one nanosecond short, nothing
  // has completed.
  clock_->advance(9'216'000 - 1);
  EXPECT_EQ(send_status(), 0x0u);
  EXPECT_EQ(receive_status(), 0x0u);
  EXPECT_EQ(adapter().read(0x04), 0x1u);  // busy
  // The last nanosecond completes both channels and the adapter together.
  clock_->advance(1);
  EXPECT_EQ(send_status(), 0x1002u);
  EXPECT_EQ(receive_status(), 0x1002u);
  EXPECT_EQ(drain().read(0x58), kFrameBytes);
  EXPECT_EQ(adapter().read(0x04), 0x2u);  // done
  EXPECT_TRUE(frame_at(kOut) == overlay_of(kIn));
}

}  // namespace
