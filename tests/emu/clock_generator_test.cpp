// The pixel clock generator model: it decodes its words into M, D and O and locks only
// to a clock the clock manager can make.
#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/devices/clock_generator.h"
#include "register_window.h"

namespace {

// The words for 74.25 MHz: D 7, M 52, O 2.
constexpr uint32_t k74MHz[6] = {0x41, 0x69A, 0, 0x20C4, 0xCFAFA401, 0x00A300FF};
// D 1, M 10, O 8: exactly 25 MHz.
constexpr uint32_t k25MHz[6] = {0x104, 0x145, 0, 0x1041, 0xE73E8FA401 & 0xFFFFFFFF, 0x004B00E7};

class ClockGeneratorModel : public testing::Test {
 protected:
  ClockGeneratorModel() : board_(emu::BoardBuilder().build()), regs_(0x43C10000) {}
  void load(const uint32_t (&words)[6]) {
    for (uint32_t i = 0; i < 6; ++i) regs_.write(0x08 + 4 * i, words[i]);
  }
  emu::ClockGenerator& model() const {
    return *board_->memory().device_at<emu::ClockGenerator>(0x43C10000);
  }
  std::unique_ptr<emu::Board> board_;
  fctest::RegisterWindow regs_;
};

TEST_F(ClockGeneratorModel, StatusFollowsStartAndStop) {
  load(k74MHz);
  EXPECT_EQ(regs_.read(0x04), 0u);
  regs_.write(0x00, 1);
  EXPECT_EQ(regs_.read(0x04), 1u);
  const emu::ClockGenerator::Factors f = model().running_factors();
  EXPECT_EQ(f.m, 52u);
  EXPECT_EQ(f.d, 7u);
  EXPECT_EQ(f.o, 2u);
  EXPECT_DOUBLE_EQ(model().pixel_mhz(), 520.0 / 7.0);
  regs_.write(0x00, 0);
  EXPECT_EQ(regs_.read(0x04), 0u);
  EXPECT_EQ(model().pixel_mhz(), 0.0);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(regs_.read(0x08 + 4 * i), k74MHz[i]);
}

TEST_F(ClockGeneratorModel, WordsTakeEffectAtTheNextStart) {
  load(k25MHz);
  regs_.write(0x00, 1);
  EXPECT_DOUBLE_EQ(model().pixel_mhz(), 25.0);
  load(k74MHz);
  EXPECT_DOUBLE_EQ(model().pixel_mhz(), 25.0);
  regs_.write(0x00, 0);
  regs_.write(0x00, 1);
  EXPECT_DOUBLE_EQ(model().pixel_mhz(), 520.0 / 7.0);
}

TEST_F(ClockGeneratorModel, WrongWords_NeverLock) {
  uint32_t words[6];
  std::copy(std::begin(k74MHz), std::end(k74MHz), words);
  words[1] = 0x0080069A;  // M 52 with the odd-count edge bit
  for (uint32_t i = 0; i < 6; ++i) regs_.write(0x08 + 4 * i, words[i]);
  testing::internal::CaptureStderr();
  regs_.write(0x00, 1);
  EXPECT_EQ(regs_.read(0x04), 0u);
  EXPECT_EQ(regs_.read(0x04), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: pixel clock generator cannot lock: the feedback counter word 0x0080069a is no "
            "multiplier 2..64; waiting\n");
  EXPECT_EQ(model().unlocked_polls(), 2u);
}

TEST(ClockGeneratorDecode, EncodingsThatDoNotMakeAClock) {
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t value;
  };
  const Case cases[] = {
      {"output counter of 0 or over 128", 0, 0xFFFFFFFF},
      {"feedback low and high times apart by 2", 1, 0x0000061C},
      {"output count even with edge bit", 0, 0x00800041},
      {"input divider of 0 or over 128", 3, 0x3000},
      {"reserved word not zero", 2, 1},
      {"oscillator below 600 MHz (M 2, D 1)", 1, 0x41},
      {"lock word bits in a counter word", 0, 0x01000041},
  };
  uint32_t words[6];
  std::copy(std::begin(k74MHz), std::end(k74MHz), words);
  EXPECT_TRUE(emu::ClockGenerator::decode(words).valid);
  for (const Case& c : cases) {
    std::copy(std::begin(k74MHz), std::end(k74MHz), words);
    words[c.word] = c.value;
    EXPECT_FALSE(emu::ClockGenerator::decode(words).valid) << c.what;
  }
}

TEST(ClockGeneratorFault, NeverLocksUntilLifted) {
  auto board = emu::BoardBuilder().clock_never_locks().build();
  fctest::RegisterWindow regs(0x43C10000);
  for (uint32_t i = 0; i < 6; ++i) regs.write(0x08 + 4 * i, k74MHz[i]);
  testing::internal::CaptureStderr();
  regs.write(0x00, 1);
  EXPECT_EQ(regs.read(0x04), 0u);
  board->memory().device_at<emu::ClockGenerator>(0x43C10000)->set_never_locks(false);
  EXPECT_EQ(regs.read(0x04), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: pixel clock generator never locks; waiting\n");
}

}  // namespace
