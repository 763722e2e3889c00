// A watchdog for stress tests whose failure is a thread that sleeps for ever: when
// the progress count stops moving for too long, it marks the run as stalled and keeps
// calling the rescue (which wakes every sleeper) until it is stopped, so that the
// test ends and fails instead of hanging. Progress, not total time, is watched: a
// slow build is not a stall.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

namespace fctest {

class StallWatchdog {
 public:
  StallWatchdog(std::function<uint64_t()> progress, std::function<void()> rescue,
                std::chrono::seconds limit = std::chrono::seconds(15))
      : thread_([this, progress = std::move(progress), rescue = std::move(rescue), limit] {
          uint64_t last = progress();
          auto moved = std::chrono::steady_clock::now();
          while (!stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const uint64_t now = progress();
            if (now != last) {
              last = now;
              moved = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - moved > limit) {
              stalled_.store(true);
              rescue();
            }
          }
        }) {}
  ~StallWatchdog() { stop(); }
  StallWatchdog(const StallWatchdog&) = delete;
  StallWatchdog& operator=(const StallWatchdog&) = delete;

  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  bool stalled() const { return stalled_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> stalled_{false};
  std::thread thread_;
};

// Rounds of a stress loop for this build (see tests/stress/CMakeLists.txt).
constexpr int stress_rounds(int release_rounds) {
  return release_rounds / FC_STRESS_DIVISOR;
}

}  // namespace fctest
