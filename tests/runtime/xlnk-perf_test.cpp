// The runtime's clock on the emulated global timer.
#include "xlnk-perf.h"

#include <gtest/gtest.h>

#include "emu/board_builder.h"

namespace {

// Points the three registers back at the placeholder word, as before any mapping.
class GlobalCounter : public testing::Test {
 protected:
  void SetUp() override {
    saved_[0] = counterVirtAddr;
    saved_[1] = counterUpperVirtAddr;
    saved_[2] = counterControlVirtAddr;
  }
  void TearDown() override {
    counterVirtAddr = saved_[0];
    counterUpperVirtAddr = saved_[1];
    counterControlVirtAddr = saved_[2];
  }
  volatile uint32_t* saved_[3] = {};
};

TEST_F(GlobalCounter, BeforeMapping_ReadingsComeFromThePlaceholder) {
  auto board = emu::BoardBuilder().build();
  EXPECT_EQ(xlnkGetGlobalCounter(), 0u);
  EXPECT_EQ(xlnkGetGlobalCounter64(), 0u);
  // A load writes high, low, then the enable, all into the one word.
  xlnkSetGlobalCounter(5, 3);
  EXPECT_EQ(xlnkGetGlobalCounter(), 2u);
  EXPECT_EQ(xlnkGetGlobalCounter64(), ((1ull << 32) + 1) * 2);
  xlnkSetGlobalCounter(0, 0);
  EXPECT_EQ(xlnkGetGlobalCounter64(), 2u * ((1ull << 32) + 1));  // still the enable bit
}

TEST_F(GlobalCounter, MappedTimer_ReadingsAreTwiceTheCount) {
  auto clock = std::make_shared<emu::SteppedClock>();
  auto board = emu::BoardBuilder().clock(clock).build();
  xlnkCounterMap();
  xlnkSetGlobalCounter(0xFFFFFFFF, 0);
  EXPECT_EQ(xlnkGetGlobalCounter64(), 0x1FFFFFFFEull);
  EXPECT_EQ(xlnkGetGlobalCounter(), 0xFFFFFFFEu);
  clock->advance(1'000'000'000);
  EXPECT_EQ(xlnkGetGlobalCounter64(), (0xFFFFFFFFull + 325'000'000ull) * 2);
  EXPECT_EQ(xlnkGetGlobalCounter64() % 2, 0u);
  xlnkSetGlobalCounter(0, 0);
  EXPECT_EQ(xlnkGetGlobalCounter64(), 0u);
}

// The low word wraps between the reads of the two words: the reading must still be
// a count the timer actually passed through, never 2^33 off.
TEST_F(GlobalCounter, LowWordWrapBetweenReads_NoJump) {
  auto clock = std::make_shared<emu::SteppedClock>();
  auto board = emu::BoardBuilder().clock(clock).build();
  xlnkCounterMap();
  for (uint32_t before_wrap : {1u, 2u, 3u, 5u}) {
    clock->set_step_per_read(0);
    xlnkSetGlobalCounter(0xFFFFFFFF - before_wrap, 7);
    clock->set_step_per_read(10);  // about three counts per register read
    const unsigned long long reading = xlnkGetGlobalCounter64() / 2;
    const unsigned long long start = (7ull << 32) + 0xFFFFFFFF - before_wrap;
    EXPECT_GE(reading, start) << before_wrap;
    EXPECT_LT(reading, start + 64) << before_wrap;
  }
}

TEST_F(GlobalCounter, DevMemRefused_KeepsThePlaceholder) {
  auto board = emu::BoardBuilder().refuse_dev_mem().build();
  testing::internal::CaptureStderr();
  xlnkCounterMap();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: /dev/mem can't be opened\n");
  EXPECT_EQ(counterVirtAddr, saved_[0]);
}

TEST_F(GlobalCounter, MappingRefused_ClosesAndKeepsThePlaceholder) {
  auto board = emu::BoardBuilder().refuse_mapping(0xF8F00000, 0x1000).build();
  testing::internal::CaptureStderr();
  xlnkCounterMap();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: mmap() for accessing SoC clock failed\n");
  EXPECT_EQ(board->files().open_count(), 0u);
  EXPECT_EQ(counterVirtAddr, saved_[0]);
}

}  // namespace
