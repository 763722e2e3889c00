#include "parallel_overlay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include "emu/board_thread.h"

namespace fabric {

namespace {

bool overlapping(const uint16_t* in, const uint16_t* out, size_t words) {
  const std::less<const uint16_t*> before;
  return before(in, out + words) && before(out, in + words);
}

// The frame is cut into bands that the calling thread and the worker take in turn
// until none is left, so that a worker held up by other work on the machine costs
// little: the calling thread takes more bands.
struct Bands {
  const uint16_t* in;
  uint16_t* out;
  int rows, cols, count;
  std::atomic<int>* next;  // the next band to take

  // Computes bands until none is left; returns the corners found in them.
  int take() const {
    int corners = 0;
    for (int b = next->fetch_add(1); b < count; b = next->fetch_add(1)) {
      const int r0 = static_cast<int>(static_cast<long>(rows) * b / count);
      const int r1 = static_cast<int>(static_cast<long>(rows) * (b + 1) / count);
      corners += fast_corner_overlay_rows(in, out, rows, cols, r0, r1);
    }
    return corners;
  }
};

}  // namespace

// One frame at a time. Every field but `next` is guarded by `mutex`; `finished` is also
// an atomic, so that finish() can poll it without the lock.
struct ParallelOverlay::Worker {
  using Job = Bands;

  std::mutex mutex;
  std::condition_variable changed;
  Job job{};
  bool pending = false;               // a job waits for the worker
  std::atomic<bool> finished{false};  // the worker has done the job; finish() polls it first
  bool stopping = false;
  int result = 0;
  std::atomic<int> next{0};
  std::thread thread;  // last: starts once the fields above exist

  Worker() : thread([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }

  void loop() {
    emu::mark_board_thread();
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return pending || stopping; });
      if (stopping) return;
      const Job j = job;
      pending = false;
      lock.unlock();
      const int n = j.take();
      lock.lock();
      result = n;
      finished.store(true, std::memory_order_release);
      changed.notify_all();
    }
  }

  void start(const Job& j) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      job = j;
      pending = true;
      finished.store(false, std::memory_order_relaxed);
    }
    changed.notify_all();
  }

  // The worker's corners, once it has done its bands. A job that it has not taken
  // yet (it may be waiting for a processor) is withdrawn: no band is left for it.
  int finish() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (pending) {
        pending = false;
        return 0;
      }
    }
    // The worker is at most a band from the end: polling for a moment saves the
    // wake-up of a sleep on the condition.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!finished.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return finished.load(std::memory_order_relaxed); });
    return result;
  }
};

ParallelOverlay::ParallelOverlay() : worker_(std::make_unique<Worker>()) {}
ParallelOverlay::~ParallelOverlay() = default;
ParallelOverlay::ParallelOverlay(ParallelOverlay&&) noexcept = default;
ParallelOverlay& ParallelOverlay::operator=(ParallelOverlay&&) noexcept = default;

int ParallelOverlay::run(const uint16_t* in, uint16_t* out, int rows, int cols) {
  // Each band reads up to 10 rows beyond its own: four bands of a frame keep that
  // small, and still let one thread take three when the other starts late.
  constexpr int kBands = 4;
  constexpr int kMinRowsPerBand = 32;
  if (rows <= 0 || cols <= 0 || cols > kMaxCols) return fast_corner_overlay(in, out, rows, cols);
  if (!worker_ || rows < 2 * kMinRowsPerBand ||
      overlapping(in, out, static_cast<size_t>(rows) * cols))
    return fast_corner_overlay(in, out, rows, cols);
  worker_->next.store(0);
  const Bands bands{in, out, rows, cols, std::min(kBands, rows / kMinRowsPerBand), &worker_->next};
  worker_->start(bands);
  const int mine = bands.take();
  return mine + worker_->finish();
}

}  // namespace fabric
