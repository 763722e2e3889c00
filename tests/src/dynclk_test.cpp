// The pixel clock: parameter search, word encoding, and the generator it programs.
#include "dynclk.h"

#include <gtest/gtest.h>

#include "video_rig.h"

namespace {

TEST(ClkFindParams, WorkedExample_74_25MHz_GivesD7M52O2AndItsWords) {
  ClkParams p;
  const double difference = ClkFindParams(74.25, &p);
  EXPECT_EQ(p.inputDiv, 7u);
  EXPECT_EQ(p.feedbackMult, 52u);
  EXPECT_EQ(p.outputDiv, 2u);
  EXPECT_DOUBLE_EQ(p.freqMHz, 520.0 / 7.0);
  EXPECT_NEAR(difference, 0.0357142857, 1e-9);

  ClkRegs r;
  ASSERT_EQ(ClkFindReg(&r, &p), 1);
  // 0x41 is ClkCountCalc(2) and 0x20C4 is ClkDivider(7), the same words the encoder table lists;
  // 0x69A is the count word of 52, 26 << 6 | 26.
  EXPECT_EQ(r.outputCounterWord, 0x00000041u);
  EXPECT_EQ(r.feedbackCounterWord, 0x0000069Au);
  EXPECT_EQ(r.zeroWord, 0u);
  EXPECT_EQ(r.inputDividerWord, 0x000020C4u);
  // Multiplier 52 falls in the last lock range, 0xFFCFAFA401. Its low 32 bits appear here; its top
  // byte 0xFF goes in the low bits of the next word, with filter entry 0x0A3 from bit 16 up.
  EXPECT_EQ(r.lockWordLow, 0xCFAFA401u);
  EXPECT_EQ(r.filterLockWordHigh, 0x00A300FFu);
}

TEST(ClkFindParams, SearchCases) {
  struct Case {
    double request;
    uint32_t d, m, o;
    double achieved;
    int encodable;
  };
  // At 500 MHz no candidate keeps a non-zero O, so every parameter stays 0 and nothing encodes.
  // 0.8 MHz is reached exactly, but O 150 is over the encodable 128.
  const Case cases[] = {
      {25.0, 1, 10, 8, 25.0, 1},          {40.0, 1, 6, 3, 40.0, 1},
      {148.5, 7, 52, 1, 1040.0 / 7.0, 1}, {0.8, 1, 6, 150, 0.8, 0},  // O beyond 128
      {500.0, 0, 0, 0, 0.0, 0},  // every candidate rounds to O = 0: nothing chosen
  };
  for (const Case& c : cases) {
    ClkParams p;
    ClkFindParams(c.request, &p);
    EXPECT_EQ(p.inputDiv, c.d) << c.request;
    EXPECT_EQ(p.feedbackMult, c.m) << c.request;
    EXPECT_EQ(p.outputDiv, c.o) << c.request;
    EXPECT_DOUBLE_EQ(p.freqMHz, c.achieved) << c.request;
    ClkRegs r;
    EXPECT_EQ(ClkFindReg(&r, &p), c.encodable) << c.request;
  }
  ClkParams p;
  // A request that is reached exactly returns a difference of 0.
  EXPECT_EQ(ClkFindParams(25.0, &p), 0.0);
  ClkRegs r;
  ClkFindParams(148.5, &p);
  ClkFindReg(&r, &p);
  // 148.5 MHz uses O 1, so its output word equals ClkCountCalc(1), 0x00400041.
  EXPECT_EQ(r.outputCounterWord, 0x00400041u);
}

TEST(ClkFindParams, NonsenseRequests_ChooseNothingEncodable) {
  // Zero, negative and vanishingly small requests all end with parameters that ClkFindReg rejects.
  for (double request : {0.0, -5.0, 1e-12}) {
    ClkParams p;
    ClkFindParams(request, &p);
    ClkRegs r;
    EXPECT_EQ(ClkFindReg(&r, &p), 0) << request;
  }
}

TEST(ClkEncoders, CounterAndDividerWords) {
  struct Case {
    uint32_t n;
    uint32_t count;
    uint32_t divider;
  };
  // For n from 2 to 127, the count word holds n/2 in bits 6–11 and n − n/2 in bits 0–5, with 64
  // written as 0; for example 7 gives 3 and 4, 0xC4. Odd n adds bit 23, n 1 gives 0x00400041, 0
  // and 129 give all ones, and 128 gives 0. The divider word carries the same low 12 bits, adding
  // bit 13 for odd n, bit 12 for 1, and 0x3000 when n is out of range.
  const Case cases[] = {
      {0, 0xFFFFFFFF, 0x3000},
      {1, 0x00400041, 0x1041},
      {2, 0x41, 0x41},
      {3, 0x00800042, 0x2042},
      {7, 0x008000C4, 0x20C4},
      {64, 0x820, 0x820},
      {127, 0x00800FC0, 0x2FC0},  // high 63, low 64 written as 0
      {128, 0, 0},
      {129, 0xFFFFFFFF, 0x3000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClkCountCalc(c.n), c.count) << c.n;
    EXPECT_EQ(ClkDivider(c.n), c.divider) << c.n;
  }
}

TEST(ClkFindReg, FactorRanges) {
  struct Case {
    uint32_t m, o, d;
    int result;
  };
  // Each accepted range is tested at its edges: M 2 to 64, O 1 to 128, D 1 to 128. One step
  // outside any of them gives 0.
  const Case cases[] = {
      {2, 1, 1, 1},  {64, 128, 128, 1}, {1, 2, 1, 0},  {65, 2, 1, 0},
      {10, 0, 1, 0}, {10, 129, 1, 0},   {10, 2, 0, 0}, {10, 2, 129, 0},
  };
  for (const Case& c : cases) {
    const ClkParams p{0.0, c.m, c.o, c.d};
    ClkRegs r;
    EXPECT_EQ(ClkFindReg(&r, &p), c.result) << c.m << " " << c.o << " " << c.d;
  }
}

// The lock and filter words come from the entries of M (index M - 1), at multipliers
// whose neighbours' entries differ.
TEST(ClkFindReg, LockAndFilterWordsOfTheMultiplier) {
  struct Case {
    uint32_t m;
    uint32_t lock_low, filter_lock_high;
  };
  // filterLockWordHigh packs the filter entry from bit 16 up and the lock entry's top byte below
  // it; for M 2, 0x057 << 16 | 0x31 = 0x00570031.
  const Case cases[] = {
      {2, 0xBE8FA401, 0x00570031},   // lock 0x31BE8FA401, filter 0x057
      {3, 0x3E8FA401, 0x007B0042},   // lock 0x423E8FA401, filter 0x07B
      {11, 0xF84FA401, 0x004B00FF},  // lock 0xFFF84FA401, filter 0x04B
      {13, 0xEEEFA401, 0x00B300FF},  // lock 0xFFEEEFA401, filter 0x0B3
      {24, 0xD90FA401, 0x006300FF},  // lock 0xFFD90FA401, filter 0x063
  };
  for (const Case& c : cases) {
    // O 2 and D 1 stay fixed, so only the multiplier changes the words.
    const ClkParams p{0.0, c.m, 2, 1};
    ClkRegs r;
    ASSERT_EQ(ClkFindReg(&r, &p), 1) << c.m;
    EXPECT_EQ(r.lockWordLow, c.lock_low) << c.m;
    EXPECT_EQ(r.filterLockWordHigh, c.filter_lock_high) << c.m;
  }
}

// The two tables, checked against the clock manager's settings written as ranges.
TEST(ClkTables, LockAndFilterSettingsByMultiplier) {
  struct Range {
    uint32_t first, last;
    uint64_t value;
  };
  const Range lock[] = {
      {1, 2, 0x31BE8FA401},   {3, 3, 0x423E8FA401},   {4, 4, 0x5AFE8FA401},
      {5, 5, 0x73BE8FA401},   {6, 6, 0x8C7E8FA401},   {7, 7, 0x9CFE8FA401},
      {8, 8, 0xB5BE8FA401},   {9, 9, 0xCE7E8FA401},   {10, 10, 0xE73E8FA401},
      {11, 11, 0xFFF84FA401}, {12, 12, 0xFFF39FA401}, {13, 13, 0xFFEEEFA401},
      {14, 14, 0xFFEBCFA401}, {15, 15, 0xFFE8AFA401}, {16, 16, 0xFFE71FA401},
      {17, 17, 0xFFE3FFA401}, {18, 18, 0xFFE26FA401}, {19, 19, 0xFFE0DFA401},
      {20, 20, 0xFFDF4FA401}, {21, 21, 0xFFDDBFA401}, {22, 22, 0xFFDC2FA401},
      {23, 23, 0xFFDA9FA401}, {24, 25, 0xFFD90FA401}, {26, 26, 0xFFD77FA401},
      {27, 28, 0xFFD5EFA401}, {29, 30, 0xFFD45FA401}, {31, 33, 0xFFD2CFA401},
      {34, 36, 0xFFD13FA401}, {37, 64, 0xFFCFAFA401},
  };
  const Range filter[] = {
      {1, 1, 0x05F},   {2, 2, 0x057},   {3, 3, 0x07B},   {4, 4, 0x05B},
      {5, 5, 0x06B},   {6, 9, 0x073},   {10, 12, 0x04B}, {13, 13, 0x0B3},
      {14, 23, 0x053}, {24, 37, 0x063}, {38, 47, 0x093}, {48, 64, 0x0A3},
  };
  // The tables are indexed from 0, so multiplier m reads entry m − 1, and the ranges cover m from
  // 1 to 64.
  for (const Range& r : lock)
    for (uint32_t m = r.first; m <= r.last; ++m) EXPECT_EQ(lock_lookup[m - 1], r.value) << m;
  for (const Range& r : filter)
    for (uint32_t m = r.first; m <= r.last; ++m) EXPECT_EQ(filter_lookup_low[m - 1], r.value) << m;
}

// The generator decodes the words it is given: what it produces is what was asked for.
TEST(ClkWriteReg, GeneratorProducesTheSearchedFrequency) {
  fctest::VideoRig rig;
  const uintptr_t clock = rig.base(fctest::kClockPhys);
  for (double request : {74.25, 25.0, 40.0, 148.5, 108.0, 13.5}) {
    ClkParams p;
    ClkFindParams(request, &p);
    ClkRegs r;
    ASSERT_EQ(ClkFindReg(&r, &p), 1) << request;
    rig.board->log().clear();
    // ClkWriteReg puts the six words at clock offsets 0x08 to 0x1C; the stop and the start then
    // write 0 and 1 to offset 0, eight writes in all.
    ClkWriteReg(&r, clock);
    ClkStop(clock);
    // Stopped, the generator gives no clock; restarted, it runs at exactly the searched rate.
    EXPECT_EQ(rig.clock_model().pixel_mhz(), 0.0);
    ClkStart(clock);
    EXPECT_DOUBLE_EQ(rig.clock_model().pixel_mhz(), p.freqMHz) << request;
    const auto w = rig.writes();
    ASSERT_EQ(w.size(), 8u);
    const uint32_t words[] = {r.outputCounterWord, r.feedbackCounterWord, r.zeroWord,
                              r.inputDividerWord,  r.lockWordLow,         r.filterLockWordHigh};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(w[i].first, 0x43C10008u + 4 * i);
      EXPECT_EQ(w[i].second, words[i]);
    }
    EXPECT_EQ(w[6], std::make_pair(uint64_t{0x43C10000}, 0u));
    EXPECT_EQ(w[7], std::make_pair(uint64_t{0x43C10000}, 1u));
  }
}

}  // namespace
