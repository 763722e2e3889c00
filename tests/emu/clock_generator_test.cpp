// The pixel clock generator model: it decodes its words into M, D and O and locks only
// to a clock the clock manager can make.
#include <array>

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

// The counter word of a count n of 2..64: low and high times, edge bit for odd n.
uint32_t count_word(uint32_t n) {
  const uint32_t high = n / 2;
  const uint32_t low = n - high;
  return (low & 0x3F) | (high & 0x3F) << 6 | (n % 2) << 23;
}

// The input divider word of D: bypassed for 1, else like a counter with bit 13 for odd.
uint32_t divider_word(uint32_t d) {
  if (d == 1) return 0x1041;
  const uint32_t high = d / 2;
  const uint32_t low = d - high;
  return (low & 0x3F) | (high & 0x3F) << 6 | (d % 2) << 13;
}

// The six words of M, D and O 2 with the lock entry and filter entry given.
std::array<uint32_t, 6> clock_words(uint32_t m, uint32_t d, uint64_t lock, uint32_t filter) {
  return {count_word(2),
          count_word(m),
          0,
          divider_word(d),
          static_cast<uint32_t>(lock),
          static_cast<uint32_t>(lock >> 32 & 0xFF) | (filter << 16 & 0x03FF0000)};
}

// The clock manager locks only with the lock and filter settings of the table entry
// M - 1; the entry of M (the next multiplier's) is refused wherever it differs.
TEST(ClockGeneratorDecode, LockAndFilterWords_MustBeTheEntryOfM) {
  struct Setting {
    uint64_t lock;
    uint32_t filter;
  };
  struct Case {
    uint32_t m, d;
    Setting own;   // entry M - 1
    Setting next;  // entry M
  };
  const Case cases[] = {
      {6, 1, {0x8C7E8FA401, 0x073}, {0x9CFE8FA401, 0x073}},
      {10, 1, {0xE73E8FA401, 0x04B}, {0xFFF84FA401, 0x04B}},
      {12, 1, {0xFFF39FA401, 0x04B}, {0xFFEEEFA401, 0x0B3}},
      {13, 2, {0xFFEEEFA401, 0x0B3}, {0xFFEBCFA401, 0x053}},
      {23, 2, {0xFFDA9FA401, 0x053}, {0xFFD90FA401, 0x063}},
      {37, 4, {0xFFCFAFA401, 0x063}, {0xFFCFAFA401, 0x093}},
      {47, 5, {0xFFCFAFA401, 0x093}, {0xFFCFAFA401, 0x0A3}},
      {52, 7, {0xFFCFAFA401, 0x0A3}, {0xFFCFAFA401, 0x0A3}},  // the same: both lock
      {64, 6, {0xFFCFAFA401, 0x0A3}, {0, 0}},                 // no entry after the last
  };
  for (const Case& c : cases) {
    const std::array<uint32_t, 6> own = clock_words(c.m, c.d, c.own.lock, c.own.filter);
    const emu::ClockGenerator::Factors f = emu::ClockGenerator::decode(own.data());
    EXPECT_TRUE(f.valid) << "M " << c.m << ": " << f.problem;
    EXPECT_EQ(f.m, c.m);
    const bool same = c.own.lock == c.next.lock && c.own.filter == c.next.filter;
    const std::array<uint32_t, 6> next = clock_words(c.m, c.d, c.next.lock, c.next.filter);
    EXPECT_EQ(emu::ClockGenerator::decode(next.data()).valid, same) << "M " << c.m;
  }
}

TEST_F(ClockGeneratorModel, WrongFilterWord_NeverLocks) {
  uint32_t words[6];
  std::copy(std::begin(k74MHz), std::end(k74MHz), words);
  words[5] = 0x009300FF;  // the filter of M 38 to 47
  for (uint32_t i = 0; i < 6; ++i) regs_.write(0x08 + 4 * i, words[i]);
  testing::internal::CaptureStderr();
  regs_.write(0x00, 1);
  EXPECT_EQ(regs_.read(0x04), 0u);
  EXPECT_EQ(model().pixel_mhz(), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "emu: pixel clock generator cannot lock: the filter and lock word 0x009300ff is not "
            "0x00a300ff, the setting for M 52; waiting\n");
  regs_.write(0x00, 0);
  regs_.write(0x1C, 0x00A300FF);
  regs_.write(0x18, 0xCFAFA400);  // lock word one bit off
  regs_.write(0x00, 1);
  EXPECT_EQ(regs_.read(0x04), 0u);
  EXPECT_EQ(model().running_factors().problem,
            "the lock word 0xcfafa400 is not 0xcfafa401, the setting for M 52");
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
