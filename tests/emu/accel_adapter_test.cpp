// The accelerator adapter's window, register by register, and the runs it starts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accelerator_rig.h"
#include "emu/devices/accel_adapter.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using AccelAdapter = fctest::AcceleratorRig;

// The status word at 0x04 moves from 0 to 1 when a start sequence arms the adapter. It moves to 2
// only after the feed and drain transfers have both been programmed. Writes to it are ignored, and
// the next start takes it from 2 back to 1 with no reset in between.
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

// The two pictures go through one board with no rebuild in between. Each output is compared with
// the fabric overlay of that run's own input, so a result left over from the first run would fail
// the second. The run counter reads 2, one for each start.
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
  // The adapter model is found by its window base, the same 0x83C00000 the rig's adapter window
  // uses.
  EXPECT_EQ(board_->memory().device_at<emu::AccelAdapter>(0x83C00000)->runs(), 2u);
}

// One start covers one frame. The second send, made without a new start, leaves the feed status at
// 0x1000 rather than 0x1002. A later start lets that waiting frame through. Only the presence of
// some stderr text is checked, not its wording.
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

// A start sequence is an inputs word, an outputs word and a start word, each of its
// exact form; the last one ends the sequence and arms the accelerator.
TEST_F(AccelAdapter, WellFormedStartSequences_Run) {
  // Every sequence ends with the start word, and reading 0x28 returns the last word written. In
  // the fourth sequence, 0x00000005 is rejected alone, as an input mask that is not 2^n - 1, and
  // the whole start after it still arms.
  const std::vector<std::vector<uint32_t>> sequences = {
      {0x00000000, 0x00010000, 0x00020000},
      {0x00000301, 0x00010307, 0x00040000},  // counts 2, 1, 2, 1 and the flag
      {0x0000FFFF, 0x000100FF, 0x00020000},
      {0x00000005, 0x00000000, 0x00010000, 0x00020000},  // a dropped word, then a whole start
  };
  // build() makes a fresh board for each sequence, so the run counter starts from 0 each time and
  // must read exactly 1.
  for (const std::vector<uint32_t>& words : sequences) {
    build();
    CaptureStderr();
    for (uint32_t word : words) adapter().write(0x28, word);
    send(kIn, kFrameBytes);
    receive(kOut, kFrameBytes);
    // The captured stderr is thrown away because the sequence with a dropped word writes a
    // message.
    GetCapturedStderr();
    EXPECT_EQ(receive_status(), 0x1002u) << std::hex << words[0];
    EXPECT_EQ(adapter().read(0x28), words.back());
    EXPECT_EQ(board_->memory().device_at<emu::AccelAdapter>(0x83C00000)->runs(), 1u);
  }
}

// A word that does not fit its place drops the sequence: no run, both engines stay
// busy with their transfers, and the emulator says why once.
TEST_F(AccelAdapter, WrongStartSequence_NoRun_EnginesStayBusy) {
  // Each case pairs the words written to 0x28 with the reason the adapter must print for dropping
  // them.
  struct Case {
    std::vector<uint32_t> words;
    const char* said;
  };
  const Case cases[] = {
      {{0x00000005, 0x00010000, 0x00020000},
       "command word 0x00000005 has an input mask that is not 2^n - 1"},
      {{0x00000200, 0x00010000, 0x00020000},
       "command word 0x00000200 has an input mask that is not 2^n - 1"},
      {{0x00000000, 0x00010006, 0x00020000},
       "command word 0x00010006 has an output mask that is not 2^n - 1"},
      {{0x00000000, 0x00010301, 0x00020000},
       "command word 0x00010301 has a low output mask that does not cover the high one"},
      {{0x00000000, 0x00010000, 0x00030000},
       "command word 0x00030000 is not the start word that ends a start"},
      {{0x00000000, 0x00010000, 0x00020001},
       "command word 0x00020001 is a start word with arguments"},
      {{0x00010000, 0x00000000, 0x00020000},
       "command word 0x00010000 is not the inputs word that begins a start"},
      {{0x00000000, 0x00020000},
       "command word 0x00020000 is not the outputs word that follows the inputs"},
      {{0x00020000}, "command word 0x00020000 is not the inputs word that begins a start"},
      {{0x01000000, 0x00010000, 0x00020000}, "command word 0x01000000 has bits outside its fields"},
      {{0x00000000, 0x00010000, 0x00070000},
       "command word 0x00070000 is not the start word that ends a start"},
  };
  // With nothing armed, both DMA statuses stay 0 and no run is counted. Stderr must hold exactly
  // two lines: the reason for the drop, then one notice about a stream programmed before a start.
  // That is one notice even though both engines were programmed.
  for (const Case& c : cases) {
    build();
    CaptureStderr();
    for (uint32_t word : c.words) adapter().write(0x28, word);
    EXPECT_EQ(adapter().read(0x04), 0x0u) << c.said;  // not armed
    send(kIn, kFrameBytes);
    receive(kOut, kFrameBytes);
    EXPECT_EQ(send_status(), 0x0u) << c.said;  // neither idle nor done
    EXPECT_EQ(receive_status(), 0x0u) << c.said;
    EXPECT_EQ(board_->memory().device_at<emu::AccelAdapter>(0x83C00000)->runs(), 0u) << c.said;
    EXPECT_EQ(GetCapturedStderr(),
              std::string("emu: accelerator adapter: ") + c.said +
                  "; the start sequence is dropped and nothing runs\n"
                  "emu: accelerator adapter: a stream was programmed before the accelerator was "
                  "started; its DMA engine stays busy until a start command\n");
  }
}

TEST_F(AccelAdapter, ScalarRegisters_HoldTheirValues_CompanionsSayReady) {
  // The 24 scalar registers from 0x80 to 0xDC each get offset * 3, so two registers mixed up would
  // read back the wrong value.
  for (uint32_t offset = 0x80; offset <= 0xDC; offset += 4) adapter().write(offset, offset * 3);
  for (uint32_t offset = 0x80; offset <= 0xDC; offset += 4)
    EXPECT_EQ(adapter().read(offset), offset * 3) << offset;
  // The 16 registers from 0x180 to 0x1BC are read-only and read 0x10 even after a write of 0.
  for (uint32_t offset = 0x180; offset <= 0x1BC; offset += 4) {
    adapter().write(offset, 0);                          // read-only
    EXPECT_EQ(adapter().read(offset), 0x10u) << offset;  // room for a value
  }
  // The 16 registers from 0x1C0 to 0x1FC read 0.
  for (uint32_t offset = 0x1C0; offset <= 0x1FC; offset += 4)
    EXPECT_EQ(adapter().read(offset), 0x0u) << offset;  // a value to read
  adapter().write(0x00, 0x81);
  EXPECT_EQ(adapter().read(0x00), 0x81u);
}

// A read of an unimplemented offset returns 0. The repeated read of 0x200 adds no second line,
// while the write to 0x10 is reported on its own line, with the offset printed as three hex
// digits.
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
