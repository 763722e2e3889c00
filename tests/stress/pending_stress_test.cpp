// The pending list under load: many threads add items and run the list for hundreds
// of thousands of rounds. At most one runner runs at a time; a run that finds another
// runner returns at once and leaves the work to it, so once every thread has
// returned, every item requested before its add has run and the list is empty with
// no runner. Then the list as the runtime uses it: completion code hands work to
// whichever thread next waits, and that work wakes its owner.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cf_pending.h"
#include "cf_pthread.h"
#include "stall_watchdog.h"

namespace {

std::atomic<int> runners{0};          // runs in progress right now
std::atomic<bool> overlapped{false};  // two runs were ever in progress at once

struct Item {
  cf_pending_t pending{};
  std::atomic<int> requested{0};  // set before every add, cleared by the run
  std::atomic<int64_t> runs{0};
};

// Takes a little while, so that other threads add and try to run meanwhile.
int run_item(cf_pending_t* pending) {
  if (runners.fetch_add(1) != 0) overlapped = true;
  auto* item = static_cast<Item*>(static_cast<void*>(pending));  // the first member
  item->requested = 0;
  ++item->runs;
  for (volatile int i = 0; i < 100; i = i + 1) {
  }
  runners.fetch_sub(1);
  return 0;
}

void reset_list() {
  pending_list = nullptr;
  pending_lock = 0;
  runners = 0;
  overlapped = false;
}

// Threads that meet, wait for each other, and go on together.
class SpinBarrier {
 public:
  explicit SpinBarrier(int count) : count_(count) {}
  void arrive_and_wait() {
    const int generation = generation_.load();
    if (waiting_.fetch_add(1) + 1 == count_) {
      waiting_ = 0;
      ++generation_;
      return;
    }
    while (generation_.load() == generation) std::this_thread::yield();
  }

 private:
  const int count_;
  std::atomic<int> waiting_{0};
  std::atomic<int> generation_{0};
};

// Each round every thread adds a few items and runs the list; then the threads meet,
// each having returned from its run: no runner may be left, nothing may wait in the
// list and every request must have been run. A run that returned without making sure
// the active runner passes again would leave work behind. Rounds start together, so
// that adds and runs collide.
TEST(PendingStress, ManyAddersAndRunners_OneRunnerAtATime_NoRequestLost) {
  reset_list();
  constexpr int kThreads = 8;
  constexpr int kItems = 48;
  const int rounds = fctest::stress_rounds(16000);  // per thread
  std::vector<Item> items(kItems);
  for (auto& item : items) item.pending.run = run_item;
  SpinBarrier barrier(kThreads);
  std::atomic<int> rounds_left_behind{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint32_t seed = 2654435761u * static_cast<uint32_t>(t + 1);
      for (int round = 0; round < rounds; ++round) {
        seed = seed * 1664525u + 1013904223u;
        // Up to three items, so that a runner's pass has several to take.
        for (uint32_t n = 0; n <= (seed >> 24) % 3; ++n) {
          Item& item = items[((seed >> 8) + n * 7) % kItems];
          item.requested = 1;
          cf_add_pending(&item.pending);
        }
        cf_run_pending();
        barrier.arrive_and_wait();
        if (t == 0) {
          bool left = pending_list.load() != nullptr || pending_lock.load() != 0;
          for (auto& item : items) left = left || item.requested.load() != 0;
          if (left) {
            ++rounds_left_behind;
            cf_run_pending();  // so that the next round starts clean
          }
        }
        barrier.arrive_and_wait();
      }
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_FALSE(overlapped.load()) << "two threads ran the list at once";
  EXPECT_EQ(rounds_left_behind.load(), 0) << "work was left in the list with no runner";
  int64_t runs = 0;
  for (auto& item : items) {
    EXPECT_EQ(item.requested.load(), 0) << "an item added after its request never ran";
    EXPECT_EQ(item.pending.on_pending.load(), 0);
    EXPECT_EQ(item.pending.next.load(), nullptr);
    runs += item.runs.load();
  }
  EXPECT_EQ(pending_lock.load(), 0);
  RecordProperty("rounds", rounds * kThreads);
  RecordProperty("runs", static_cast<int>(runs));
}

// Completers hand each waiter's completion to the pending list and notify the
// waiter; the list is run only by waiters about to test (inside expect), and the
// item run delivers the completion and notifies the owner. Every completion must
// reach its waiter, whoever runs the item.
TEST(PendingStress, CompletionsHandedToTheNextWaiter_AllArrive) {
  reset_list();
  for (auto& slot : event_notification_area) {
    slot.owner_tid = 0;
    slot.state = 0;
  }
  cf_context_init();
  constexpr int kWaiters = 6;
  constexpr int kCompleters = 3;
  const int rounds = fctest::stress_rounds(15000);  // per completer and waiter
  const int64_t quota = int64_t{rounds} * kCompleters;

  struct Waiter {
    cf_pending_t pending{};  // first: the run function gets the waiter from it
    std::atomic<int> id{0};
    std::atomic<int64_t> handed{0};
    std::atomic<int64_t> delivered{0};
    std::atomic<int64_t> consumed{0};
  };
  std::vector<Waiter> waiters(kWaiters);
  for (auto& w : waiters) {
    w.pending.run = [](cf_pending_t* pending) {
      auto* owner = static_cast<Waiter*>(static_cast<void*>(pending));
      if (runners.fetch_add(1) != 0) overlapped = true;
      owner->delivered = owner->handed.load();
      runners.fetch_sub(1);
      cf_context_notify(owner->id);
      return 0;
    };
  }
  std::atomic<int> registered{0};
  std::vector<std::thread> threads;
  for (auto& w : waiters) {
    threads.emplace_back([&] {
      cf_context_t* context = cf_get_current_context();
      w.id = context->id;
      ++registered;
      while (w.consumed.load() < quota) {
        cf_context_expect_notification(context, 1);  // runs the pending list
        const int64_t delivered = w.delivered.load();
        if (delivered > w.consumed.load()) {
          w.consumed = delivered;
          continue;
        }
        cf_context_wait_for_notification(context);
      }
      cf_context_expect_notification(context, 0);
    });
  }
  for (int c = 0; c < kCompleters; ++c) {
    threads.emplace_back([&, c] {
      while (registered.load() < kWaiters) std::this_thread::yield();
      for (int round = 0; round < rounds; ++round) {
        for (auto& w : waiters) {
          ++w.handed;
          cf_add_pending(&w.pending);
          cf_context_notify(w.id);
        }
        if (c == 0) std::this_thread::yield();
      }
    });
  }

  fctest::StallWatchdog watchdog(
      [&] {
        uint64_t total = 0;
        for (auto& w : waiters) total += static_cast<uint64_t>(w.consumed.load());
        return total;
      },
      [&] {
        cf_run_pending();
        for (auto& w : waiters) cf_context_notify(w.id);
      });
  for (auto& t : threads) t.join();
  watchdog.stop();

  EXPECT_FALSE(watchdog.stalled()) << "a completion was handed over but never arrived";
  EXPECT_FALSE(overlapped.load()) << "two threads ran the list at once";
  for (auto& w : waiters) EXPECT_EQ(w.consumed.load(), quota);
  EXPECT_EQ(pending_lock.load(), 0);
}

}  // namespace
