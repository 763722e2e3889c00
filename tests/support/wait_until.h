// Waiting in tests for something another thread does, without fixed sleeps.
#pragma once

#include <chrono>
#include <future>
#include <thread>

namespace fctest {

// Polls condition until it holds or the limit (host time) passes; its last answer.
template <class Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// True while the asynchronous call has not returned.
template <class T>
bool still_running(const std::future<T>& call) {
  return call.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

}  // namespace fctest
