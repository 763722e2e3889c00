#include "parallel_overlay.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace fabric {

namespace {

bool overlapping(const uint16_t* in, const uint16_t* out, size_t words) {
  const std::less<const uint16_t*> before;
  return before(in, out + words) && before(out, in + words);
}

}  // namespace

// One job at a time: the lower band of the frame that run() is computing. Every
// field is guarded by `mutex`.
struct ParallelOverlay::Worker {
  struct Job {
    const uint16_t* in;
    uint16_t* out;
    int rows, cols, r0, r1;
  };

  std::mutex mutex;
  std::condition_variable changed;
  Job job{};
  bool pending = false;   // a job waits for the worker
  bool finished = false;  // the worker has done the job
  bool stopping = false;
  int result = 0;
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
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return pending || stopping; });
      if (stopping) return;
      const Job j = job;
      pending = false;
      lock.unlock();
      const int n = fast_corner_overlay_rows(j.in, j.out, j.rows, j.cols, j.r0, j.r1);
      lock.lock();
      result = n;
      finished = true;
      changed.notify_all();
    }
  }

  void start(const Job& j) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      job = j;
      pending = true;
      finished = false;
    }
    changed.notify_all();
  }

  int wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return finished; });
    return result;
  }
};

ParallelOverlay::ParallelOverlay() : worker_(std::make_unique<Worker>()) {}
ParallelOverlay::~ParallelOverlay() = default;
ParallelOverlay::ParallelOverlay(ParallelOverlay&&) noexcept = default;
ParallelOverlay& ParallelOverlay::operator=(ParallelOverlay&&) noexcept = default;

int ParallelOverlay::run(const uint16_t* in, uint16_t* out, int rows, int cols) {
  constexpr int kMinRowsPerBand = 16;
  if (rows <= 0 || cols <= 0) return 0;
  if (!worker_ || rows < 2 * kMinRowsPerBand ||
      overlapping(in, out, static_cast<size_t>(rows) * cols))
    return fast_corner_overlay(in, out, rows, cols);
  const int split = rows / 2;
  worker_->start({in, out, rows, cols, split, rows});
  const int upper = fast_corner_overlay_rows(in, out, rows, cols, 0, split);
  return upper + worker_->wait();
}

}  // namespace fabric
