// The global timer model, register by register.
#include <fcntl.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "platform/platform.h"

namespace {

// Each test gets a fresh board on a clock that moves only when the test advances it, with the
// timer's page mapped through /dev/mem at 0xF8F00000.
class GlobalTimerModel : public testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<emu::SteppedClock>(1'000'000);
    board_ = emu::BoardBuilder().clock(clock_).build();
    const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
    page_ = static_cast<volatile uint8_t*>(
        platform::mmap(nullptr, 0x1000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0xF8F00000));
    platform::close(fd);
    ASSERT_NE(page_, MAP_FAILED);
  }
  uint32_t reg(uint32_t offset) { return platform::read32(page_ + offset); }
  void set(uint32_t offset, uint32_t value) { platform::write32(page_ + offset, value); }
  // The 64-bit count is the upper word at 0x204 over the lower word at 0x200. The clock cannot
  // move between the two reads, so they always agree.
  uint64_t count() { return (uint64_t{reg(0x204)} << 32) | reg(0x200); }

  std::shared_ptr<emu::SteppedClock> clock_;
  std::unique_ptr<emu::Board> board_;
  volatile uint8_t* page_ = nullptr;
};

// Advances are in nanoseconds. At 325 MHz, 1,000,000,003 ns is 325,000,000.975 ticks and still
// counts 325,000,000. One more nanosecond makes 325,000,001.3, which counts 325,000,001.
TEST_F(GlobalTimerModel, RunsAt325MHzFromReset) {
  EXPECT_EQ(reg(0x208), 1u);
  EXPECT_EQ(count(), 0u);
  clock_->advance(1'000'000'000);
  EXPECT_EQ(count(), 325'000'000u);
  clock_->advance(3);  // less than one tick of 3.08 ns
  EXPECT_EQ(count(), 325'000'000u);
  clock_->advance(1);
  EXPECT_EQ(count(), 325'000'001u);
}

// The upper word is loaded, then the lower, then the timer is enabled. 100 ns is 32.5 ticks, so
// the count adds 32 (0x20): 0x1FFFFFFF0 + 0x20 = 0x200000010, carrying out of the low word.
TEST_F(GlobalTimerModel, LoadAndEnable) {
  set(0x204, 0x1);
  set(0x200, 0xFFFFFFF0);
  set(0x208, 1);
  EXPECT_EQ(count(), 0x1FFFFFFF0u);
  clock_->advance(100);  // 32.5 ticks: the low word wraps
  EXPECT_EQ(count(), 0x200000010u);
}

// The prescaler sits in bits 15:8 of 0x208 and divides by its value plus one: 325,000,000 / 5 =
// 65,000,000 in one second.
TEST_F(GlobalTimerModel, DisabledTimerHolds_PrescalerDivides) {
  set(0x208, 0);
  clock_->advance(1'000'000'000);
  EXPECT_EQ(count(), 0u);
  set(0x208, 1 | (4u << 8));  // prescaler 4: one count per five input ticks
  clock_->advance(1'000'000'000);
  EXPECT_EQ(count(), 65'000'000u);
}

}  // namespace
