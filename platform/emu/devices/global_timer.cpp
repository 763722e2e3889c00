/*
 * Derives the timer's count on demand from the board clock instead of ticking: count_ is the count
 * at base_ns_, and each read adds the ticks of the time since. Each write to the count or control
 * first rebases, so time already passed counts at the old rate before the new value takes over.
 * Comparator, auto-increment and interrupt registers only hold values; nothing here sets the
 * interrupt.
 */
#include "global_timer.h"

#include "regmap/global_timer.h"

namespace emu {

namespace gt = regmap::global_timer;

GlobalTimer::GlobalTimer(Clock& clock) : Device("global timer"), clock_(clock) {
  reset();
}

void GlobalTimer::reset() {
  // The boot loader leaves the timer running from 0 at the peripheral clock rate.
  control_ = gt::kControlTimerEnable;
  count_ = 0;
  base_ns_ = clock_.now_ns();
  comparator_low_ = comparator_high_ = auto_increment_ = interrupt_status_ = 0;
}

// Ticks of the count since the last write; exact, without 128-bit arithmetic.
uint64_t GlobalTimer::count() {
  // A stopped timer holds count_; the time it stayed stopped is dropped by the rebase on the next
  // control write.
  if ((control_ & gt::kControlTimerEnable) == 0) return count_;
  const uint64_t prescale =
      ((control_ & gt::kControlPrescalerMask) >> gt::kControlPrescalerShift) + 1;
  // 325 MHz is 13 ticks every 40 ns.
  static_assert(gt::kInputHz * 40 == 13 * 1'000'000'000ull);
  const uint64_t unit_ns = 40 * prescale;
  const uint64_t elapsed = clock_.now_ns() - base_ns_;
  // Each unit of 40 × prescale ns holds 13 ticks; whole units give 13 each and the rest is scaled
  // and truncated, so elapsed is never multiplied whole. E.g. prescale 1, 100 ns: 2 units give 26,
  // the 20 ns rest gives 260 / 40 = 6, 32 ticks against 32.5 exact.
  return count_ + elapsed / unit_ns * 13 + elapsed % unit_ns * 13 / unit_ns;
}

void GlobalTimer::rebase() {
  count_ = count();
  base_ns_ = clock_.now_ns();
}

uint32_t GlobalTimer::read(uint32_t offset) {
  switch (offset) {
    case gt::kCountLow:
      low_word_reads_.fetch_add(1, std::memory_order_relaxed);
      return static_cast<uint32_t>(count());
    case gt::kCountHigh:
      // Each half is computed at its own read, so a reader pairing them can see the low word wrap
      // between the two.
      return static_cast<uint32_t>(count() >> 32);
    case gt::kControl:
      return control_;
    case gt::kInterruptStatus:
      return interrupt_status_;
    case gt::kComparatorLow:
      return comparator_low_;
    case gt::kComparatorHigh:
      return comparator_high_;
    case gt::kAutoIncrement:
      return auto_increment_;
    default:
      unimplemented("read", offset);
      return 0;
  }
}

void GlobalTimer::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case gt::kCountLow:
      rebase();
      // Rebasing first keeps the ticks so far in the untouched half; the written half replaces its
      // part as of now.
      count_ = (count_ & 0xFFFFFFFF00000000ull) | value;
      break;
    case gt::kCountHigh:
      rebase();
      count_ = (count_ & 0xFFFFFFFFull) | (uint64_t{value} << 32);
      break;
    case gt::kControl:
      rebase();  // the time so far counts at the old setting
      control_ = value & gt::kControlWritable;
      break;
    case gt::kInterruptStatus:
      interrupt_status_ &= ~(value & 1u);
      break;  // write 1 to clear
    case gt::kComparatorLow:
      comparator_low_ = value;
      break;
    case gt::kComparatorHigh:
      comparator_high_ = value;
      break;
    case gt::kAutoIncrement:
      auto_increment_ = value;
      break;
    default:
      unimplemented("write", offset);
      break;
  }
}

}  // namespace emu
