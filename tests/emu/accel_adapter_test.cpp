// The accelerator adapter's window, register by register, and the runs it starts.
#include <gtest/gtest.h>

#include "accelerator_rig.h"
#include "emu/devices/accel_adapter.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using AccelAdapter = fctest::AcceleratorRig;

TEST_F(AccelAdapter, Status_BusyWhileArmed_DoneAfterTheRun_ClearedByTheNextStart) {
  EXPECT_EQ(adapter().read(0x04), 0x0u);
  start();
  EXPECT_EQ(adapter().read(0x04), 0x1u);
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes);
  EXPECT_EQ(adapter().read(0x04), 0x2u);
  adapter().write(0x04, 0xFFFFFFFF);  // read-only
  EXPECT_EQ(adapter().read(0x04), 0x2u);
  start();
  EXPECT_EQ(adapter().read(0x04), 0x1u);
}

TEST_F(AccelAdapter, EveryRun_ComputesItsOwnFrame) {
  const char* pictures[] = {"messi5.jpg", "building.jpg"};
  for (const char* picture : pictures) {
    load(kIn, picture);
    start();
    send(kIn, kFrameBytes);
    receive(kOut, kFrameBytes);
    ASSERT_EQ(receive_status(), 0x1002u) << picture;
    EXPECT_TRUE(frame_at(kOut) == overlay_of(kIn)) << picture;
  }
  EXPECT_EQ(board_->memory().device_at<emu::AccelAdapter>(0x83C00000)->runs(), 2u);
}

TEST_F(AccelAdapter, OneStartPerRun) {
  CaptureStderr();
  start();
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes);
  send(kIn, kFrameBytes);
  receive(kOut, kFrameBytes);
  EXPECT_EQ(send_status(), 0x1000u);  // not idle: the second frame waits for a start
  start();
  EXPECT_EQ(send_status(), 0x1002u);
  EXPECT_NE(GetCapturedStderr(), "");
}

TEST_F(AccelAdapter, CommandRegister_ReadsBackTheLastWord_UnknownOpcodeIgnoredAndSaidOnce) {
  CaptureStderr();
  adapter().write(0x28, 0x00010307);
  EXPECT_EQ(adapter().read(0x28), 0x00010307u);
  adapter().write(0x28, 0x00070000);
  adapter().write(0x28, 0x00030000);
  EXPECT_EQ(adapter().read(0x04), 0x0u);  // not armed
  EXPECT_EQ(GetCapturedStderr(),
            "emu: accelerator adapter: a command word with an unknown opcode was ignored\n");
}

TEST_F(AccelAdapter, ScalarRegisters_HoldTheirValues_CompanionsSayReady) {
  for (uint32_t offset = 0x80; offset <= 0xDC; offset += 4) adapter().write(offset, offset * 3);
  for (uint32_t offset = 0x80; offset <= 0xDC; offset += 4)
    EXPECT_EQ(adapter().read(offset), offset * 3) << offset;
  for (uint32_t offset = 0x180; offset <= 0x1BC; offset += 4) {
    adapter().write(offset, 0);                          // read-only
    EXPECT_EQ(adapter().read(offset), 0x10u) << offset;  // room for a value
  }
  for (uint32_t offset = 0x1C0; offset <= 0x1FC; offset += 4)
    EXPECT_EQ(adapter().read(offset), 0x0u) << offset;  // a value to read
  adapter().write(0x00, 0x81);
  EXPECT_EQ(adapter().read(0x00), 0x81u);
}

TEST_F(AccelAdapter, UnimplementedRegister_ReportedOnce) {
  CaptureStderr();
  EXPECT_EQ(adapter().read(0x200), 0u);
  adapter().read(0x200);
  adapter().write(0x10, 1);
  EXPECT_EQ(GetCapturedStderr(),
            "emu: accelerator adapter: read of unimplemented register at offset 0x200\n"
            "emu: accelerator adapter: write of unimplemented register at offset 0x010\n");
}

}  // namespace
