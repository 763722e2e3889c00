// The median time of a piece of work, for benchmarks that print times and ratios
// measured in one run.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// The median duration of `runs` calls of `work`, in milliseconds, after two warm-up
// calls.
inline double medianMs(int runs, const std::function<void()>& work) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 2; ++i) work();
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return runs % 2 ? ms[runs / 2] : (ms[runs / 2 - 1] + ms[runs / 2]) / 2;
}

}  // namespace bench
