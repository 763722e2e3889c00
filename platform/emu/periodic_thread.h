// A thread of the emulated board (or of its host) that runs a task at a fixed period until it is
// stopped or destroyed. Move-only; the task must not outlive what it captures.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "board_thread.h"

namespace emu {

class PeriodicThread {
 public:
  PeriodicThread() = default;
  PeriodicThread(std::chrono::nanoseconds period, std::function<void()> task)
      : control_(std::make_unique<Control>()) {
    thread_ = std::thread([control = control_.get(), period, task = std::move(task)] {
      mark_board_thread();
      auto next = std::chrono::steady_clock::now() + period;
      std::unique_lock<std::mutex> lock(control->mutex);
      while (!control->cv.wait_until(lock, next, [control] { return control->stop; })) {
        lock.unlock();
        task();
        lock.lock();
        // After a late tick, keep the period from now rather than catching up.
        const auto now = std::chrono::steady_clock::now();
        next = next + period > now ? next + period : now + period;
      }
    });
  }
  ~PeriodicThread() { stop(); }
  PeriodicThread(PeriodicThread&& other) noexcept = default;
  PeriodicThread& operator=(PeriodicThread&& other) noexcept {
    if (this != &other) {
      stop();
      control_ = std::move(other.control_);
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  PeriodicThread(const PeriodicThread&) = delete;
  PeriodicThread& operator=(const PeriodicThread&) = delete;

  // Waits for a running task to finish; the task does not run again.
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(control_->mutex);
      control_->stop = true;
    }
    control_->cv.notify_all();
    thread_.join();
  }

 private:
  struct Control {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
  };
  std::unique_ptr<Control> control_;
  std::thread thread_;
};

}  // namespace emu
