// The accelerator adapter: register lookup, start sequence, registration and
// mapping, and the completion wait.
#include "xd_adapter.h"

#include <sys/mman.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "emu/clock.h"
#include "emu/register_window.h"
#include "runtime_fixture.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Gathers the five outputs of accel_get_reg_info so they can be compared and printed together.
struct Lookup {
  uint32_t reg, aux_reg, aux_mask, ready_reg, ready_mask;
  bool operator==(const Lookup& o) const {
    return reg == o.reg && aux_reg == o.aux_reg && aux_mask == o.aux_mask &&
           ready_reg == o.ready_reg && ready_mask == o.ready_mask;
  }
};

// Prints in hex, so a failing case shows register offsets as the table writes them.
std::ostream& operator<<(std::ostream& out, const Lookup& l) {
  return out << std::hex << "{0x" << l.reg << ", 0x" << l.aux_reg << ", 0x" << l.aux_mask << ", 0x"
             << l.ready_reg << ", 0x" << l.ready_mask << "}";
}

// Builds an accelerator for device 4 at 0x83C00000 of the given kind. The outputs start from
// start, so a test can see which fields the lookup leaves untouched.
Lookup lookup(const char* kind, const char* name, Lookup start = {}) {
  accel_info_t accel{4, 0x83C00000, 0x10000, nullptr, 0, 0, 0, kind};
  Lookup l = start;
  accel_get_reg_info(&accel, name, &l.reg, &l.aux_reg, &l.aux_mask, &l.ready_reg, &l.ready_mask);
  return l;
}

// Scalar input n maps to 0x80+4n, with an extra register 0x100 above it and mask 0x20. Inputs 8 to
// 15 share offsets with IOSCALAR0 to 7, and they also get a ready register 0x140 above, with mask
// 0x10. For example, 0xA0 gives 0x1A0 and 0x1E0. Scalar output n maps to 0xC0+4n, with a ready
// register 0x100 above and no extra one.
TEST(RegisterLookup, AdapterNamesAndOffsets) {
  struct Case {
    const char* name;
    Lookup expected;
  };
  const Case cases[] = {
      {"CTRL_REG", {0x00, 0, 0, 0, 0}},
      {"0x0", {0x00, 0, 0, 0, 0}},
      {"STATUS_REG", {0x04, 0, 0, 0, 0}},
      {"0x4", {0x04, 0, 0, 0, 0}},
      {"CMD_REG", {0x28, 0, 0, 0, 0}},
      {"0x28", {0x28, 0, 0, 0, 0}},
      {"ISCALAR0_REG", {0x80, 0x180, 0x20, 0, 0}},
      {"0x8C", {0x8C, 0x18C, 0x20, 0, 0}},
      {"ISCALAR7_REG", {0x9C, 0x19C, 0x20, 0, 0}},
      {"ISCALAR8_REG", {0xA0, 0x1A0, 0x20, 0x1E0, 0x10}},
      {"IOSCALAR0_REG", {0xA0, 0x1A0, 0x20, 0x1E0, 0x10}},
      {"ISCALAR9_REG", {0xA4, 0x1A4, 0x20, 0x1E4, 0x10}},
      {"IOSCALAR1_REG", {0xA4, 0x1A4, 0x20, 0x1E4, 0x10}},
      {"ISCALAR15_REG", {0xBC, 0x1BC, 0x20, 0x1FC, 0x10}},
      {"IOSCALAR7_REG", {0xBC, 0x1BC, 0x20, 0x1FC, 0x10}},
      {"OSCALAR0_REG", {0xC0, 0, 0, 0x1C0, 0x10}},
      {"OSCALAR7_REG", {0xDC, 0, 0, 0x1DC, 0x10}},
      {"0xDC", {0xDC, 0, 0, 0x1DC, 0x10}},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup("axis_acc_adapter", c.name), c.expected) << c.name;
}

// Every scalar register is reached by its offset written with upper-case hex digits.
TEST(RegisterLookup, EveryScalarOffsetName) {
  // Covers all 24 offsets from 0x80 to 0xDC, printed with upper-case hex digits.
  for (uint32_t reg = 0x80; reg <= 0xDC; reg += 4) {
    char name[8];
    std::snprintf(name, sizeof name, "0x%X", reg);
    EXPECT_EQ(lookup("axis_acc_adapter", name).reg, reg) << name;
  }
}

// Lower-case hex, a leading zero, a lower-case name, an input past 15 and the empty name are all
// unknown. Each prints the error and zeroes register, extra register and mask, but keeps the ready
// fields passed in.
TEST(RegisterLookup, UnknownName_SaysSo_GivesRegister0_KeepsTheReadyFields) {
  for (const char* name : {"0x8c", "0x080", "cmd_reg", "ISCALAR16_REG", ""}) {
    CaptureStderr();
    EXPECT_EQ(lookup("axis_acc_adapter", name, {1, 2, 3, 0x1C4, 0x10}),
              (Lookup{0, 0, 0, 0x1C4, 0x10}))
        << name;
    EXPECT_EQ(GetCapturedStderr(), std::string("ERROR: unknown register name ") + name + "\n");
  }
}

// Other adapter kinds take the name as a number, in any base strtol knows.
TEST(RegisterLookup, OtherKinds_ReadTheNameAsANumber) {
  struct Case {
    const char* kind;
    const char* name;
    uint32_t reg;
  };
  // With strtol reading the base from the text, "010" is octal 8 and "CMD_REG" reads as 0. A null
  // kind behaves like the other kinds, and the four other outputs are zeroed.
  const Case cases[] = {{"generic_axi_lite", "0x28", 40},
                        {"generic_axi_lite", "CMD_REG", 0},
                        {"generic_axi_lite", "16", 16},
                        {"generic_axi_lite", "010", 8},
                        {nullptr, "0x28", 40},
                        {"other", "0x1C0", 0x1C0}};
  for (const Case& c : cases)
    EXPECT_EQ(lookup(c.kind, c.name, {9, 9, 9, 9, 9}), (Lookup{c.reg, 0, 0, 0, 0})) << c.name;
}

// With no accelerator, all five outputs are zeroed.
TEST(RegisterLookup, NoAccelerator_AllZero) {
  Lookup l{9, 9, 9, 9, 9};
  accel_get_reg_info(nullptr, "CMD_REG", &l.reg, &l.aux_reg, &l.aux_mask, &l.ready_reg,
                     &l.ready_mask);
  EXPECT_EQ(l, (Lookup{0, 0, 0, 0, 0}));
}

// Each case yields three words. The third is 0x00020000, except 0x00040000 when the flag is 1.
// Negative counts give the same words as all zeros.
TEST(StartSequence, ThreeWordsFromTheCountsAndTheFlag) {
  struct Case {
    int a, b, c, d, flag;
    uint32_t words[3];
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, {0x00000000, 0x00010000, 0x00020000}},
      {2, 1, 2, 1, 1, {0x00000301, 0x00010307, 0x00040000}},
      {1, 8, 3, 0, 0, {0x000001FF, 0x00010707, 0x00020000}},
      {-1, -5, -2, 1, 0, {0x00000000, 0x00010000, 0x00020000}},
  };
  for (const Case& c : cases) {
    uint32_t* sequence = nullptr;
    unsigned count = 0;
    accel_get_start_seq(c.a, c.b, c.c, c.d, c.flag, &sequence, &count);
    ASSERT_EQ(count, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sequence[i], c.words[i]) << c.a << c.b << c.c << c.d;
    // The sequence is allocated by accel_get_start_seq, so each case releases it before the next.
    accel_release_start_seq(&sequence);
  }
}

// Arming always sets the flag to 1. Kinds without a known wait register overwrite the preloaded 7s
// with 0.
TEST(CompletionWait, WaitRegisterAndMaskPerKind) {
  struct Case {
    const char* kind;
    uint32_t reg, mask;
  };
  const Case cases[] = {{"axis_acc_adapter", 0x04, 0x2},
                        {"generic_axi_lite", 0x00, 0x2},
                        {"other", 0, 0},
                        {nullptr, 0, 0}};
  for (const Case& c : cases) {
    accel_info_t accel{4, 0x83C00000, 0x10000, nullptr, 0, 7, 7, c.kind};
    accel_set_wait_flag(&accel);
    EXPECT_EQ(accel.wait_flag, 1);
    EXPECT_EQ(accel.wait_reg, c.reg);
    EXPECT_EQ(accel.wait_mask, c.mask);
  }
}

// The accelerator registered, scanned and mapped the way the runtime's open does.
class Adapter : public fctest::RuntimeOnBoard {
 protected:
  // Order used: new board, open driver, register the accelerator, initialise, then map it. close()
  // reverses the last two steps.
  void open(emu::BoardBuilder builder = emu::BoardBuilder()) {
    build(std::move(builder));
    open_driver();
    ASSERT_EQ(accel_register(&accel_), 0);
    ASSERT_EQ(cf_xlnk_init(0), 0);
    ASSERT_EQ(accel_open(&accel_), 0);
    ASSERT_NE(accel_.virt_base, MAP_FAILED);
  }
  void close() {
    EXPECT_EQ(accel_close(&accel_), 0);
    EXPECT_EQ(accel_unregister(&accel_), 0);
  }
  // Runs one frame between frames 0 and 1 of the frame-buffer pool, through the
  // engines' registers.
  void run_frame() {
    // The same three words as a start sequence with zero counts and flag 0, written to offset 0x28
    // (CMD_REG in the lookup table).
    for (uint32_t word : {0x00000000u, 0x00010000u, 0x00020000u})
      xlnkUioWrite32(accel_.virt_base, 0x28, word);
    fctest::RegisterWindow feed(0x80400000), drain(0x80410000);
    feed.write(0x00, 1);
    feed.write(0x18, 0x1F000000);
    feed.write(0x28, 1843200);
    drain.write(0x30, 1);
    drain.write(0x48, 0x1F1C2000);
    drain.write(0x58, 1843200);
  }
  // Device 4 at 0x83C00000, with size 0x10000 and the adapter kind used throughout.
  accel_info_t accel_{4, 0x83C00000, 0x10000, nullptr, 0, 0, 0, "axis_acc_adapter"};
};

// Registration records the accelerator's number, base and size. A write through its mapping at
// 0x80 lands in the emulated device. Closing brings the live mapping count back.
TEST_F(Adapter, Register_OpenClose_Unregister) {
  const size_t mappings = board_->memory().live_mappings();
  open();
  const auto devices = driver().devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "fpga-xlnk-eng");
  EXPECT_EQ(devices[0].number, 4u);
  EXPECT_EQ(devices[0].physical, 0x83C00000u);
  EXPECT_EQ(devices[0].size, 0x10000u);
  xlnkUioWrite32(accel_.virt_base, 0x80, 0x1234);
  EXPECT_EQ(board_->memory().device_at(0x83C00000)->read(0x80), 0x1234u);
  close();
  EXPECT_TRUE(driver().devices().empty());
  EXPECT_EQ(board_->memory().live_mappings(), mappings);
}

TEST_F(Adapter, Wait_PollsUntilTheRunIsDone_ThenDisarms) {
  auto clock = std::make_shared<emu::SteppedClock>();
  clock->set_step_per_read(1'000'000);  // 1 ms of board time per reading
  open(emu::BoardBuilder().clock(clock).fabric_clock(100));
  run_frame();
  accel_set_wait_flag(&accel_);
  board_->log().clear();
  // The wait returns the status masked to 0x2 and disarms the flag. Every register read goes to
  // STATUS_REG, at base plus 4.
  EXPECT_EQ(accel_wait(&accel_), 0x2u);
  EXPECT_EQ(accel_.wait_flag, 0);
  const auto reads = board_->log().of_kind(emu::EventKind::RegRead);
  EXPECT_GT(reads.size(), 5u);  // 9.2 ms at 100 MHz
  for (const auto& read : reads) EXPECT_EQ(read.address, 0x83C00004u);
  close();
}

TEST_F(Adapter, WaitNotArmed_ReadsNothing) {
  open();
  board_->log().clear();
  // When not armed, the wait returns 0 without reading any register.
  EXPECT_EQ(accel_wait(&accel_), 0u);
  EXPECT_TRUE(board_->log().of_kind(emu::EventKind::RegRead).empty());
  close();
}

TEST_F(Adapter, HasSpace_IsBit4OfTheRegister) {
  open();
  // In a freshly opened accelerator, the extra register of input scalar 0 reports space and the
  // ready register of output scalar 0 does not.
  EXPECT_EQ(accel_adapter_has_space(&accel_, 0x180), 1);  // room for an input scalar
  EXPECT_EQ(accel_adapter_has_space(&accel_, 0x1C0), 0);
  close();
}

}  // namespace
