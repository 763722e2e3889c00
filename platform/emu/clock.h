// Time of the emulated board. Device models compute time-dependent state (timer
// counts, frame pacing, clock lock) from a clock when they are read, never from a
// ticking thread; tests replace the wall clock with one they step.
#pragma once

#include <atomic>
#include <cstdint>

namespace emu {

class Clock {
 public:
  virtual ~Clock() = default;
  // Nanoseconds since an arbitrary origin; never decreases.
  virtual uint64_t now_ns() = 0;
};

// The host's monotonic clock.
class SteadyClock final : public Clock {
 public:
  uint64_t now_ns() override;
};

// A clock that moves only when told to: by advance(), and optionally by a fixed step
// after every reading, so that a sequence of register reads sees time pass.
class SteppedClock final : public Clock {
 public:
  explicit SteppedClock(uint64_t start_ns = 0) : now_(start_ns) {}
  uint64_t now_ns() override { return now_.fetch_add(step_per_read_.load()); }
  void advance(uint64_t ns) { now_.fetch_add(ns); }
  void set_step_per_read(uint64_t ns) { step_per_read_.store(ns); }

 private:
  std::atomic<uint64_t> now_;
  std::atomic<uint64_t> step_per_read_{0};
};

}  // namespace emu
