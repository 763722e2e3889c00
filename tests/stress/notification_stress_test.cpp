// Thread contexts under load: waiters that sleep on their notification words while
// notifiers on other threads post work and notify them, free-running, for hundreds of
// thousands of notifications. No wake-up may be lost: a waiter asleep with work
// posted for it would stall the run.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cf_pthread.h"
#include "stall_watchdog.h"

namespace {

constexpr int kWaiters = 8;
constexpr int kNotifiers = 4;

struct Waiter {
  std::atomic<int> id{0};
  std::atomic<int64_t> posted{0};
  std::atomic<int64_t> consumed{0};
  std::atomic<int64_t> sleeps{0};  // waits that found nothing to do
};

class NotificationStress : public testing::Test {
 protected:
  void SetUp() override {
    for (auto& slot : event_notification_area) {
      slot.owner_tid = 0;
      slot.state = 0;
    }
    cf_context_init();
  }
};

// Each notifier posts to every waiter in turn; each waiter takes whatever is posted
// and otherwise sleeps. Some notifiers yield between posts so that waiters really
// fall asleep; others post back to back so that notifications race the sleeps.
TEST_F(NotificationStress, ManyNotifiersAndWaiters_LoseNoWakeUp) {
  const int rounds = fctest::stress_rounds(20000);  // per notifier and waiter
  const int64_t quota = int64_t{rounds} * kNotifiers;
  std::vector<Waiter> waiters(kWaiters);
  std::atomic<int> registered{0};

  std::vector<std::thread> threads;
  for (auto& w : waiters) {
    threads.emplace_back([&] {
      cf_context_t* context = cf_get_current_context();
      w.id = context->id;
      ++registered;
      while (w.consumed.load() < quota) {
        cf_context_expect_notification(context, 1);
        const int64_t posted = w.posted.load();
        if (posted > w.consumed.load()) {
          w.consumed = posted;
          continue;
        }
        ++w.sleeps;
        cf_context_wait_for_notification(context);
      }
      cf_context_expect_notification(context, 0);
    });
  }
  for (int n = 0; n < kNotifiers; ++n) {
    threads.emplace_back([&, n] {
      while (registered.load() < kWaiters) std::this_thread::yield();
      for (int round = 0; round < rounds; ++round) {
        for (auto& w : waiters) {
          ++w.posted;
          cf_context_notify(w.id);
        }
        if (n % 2 == 0) std::this_thread::yield();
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
        for (auto& w : waiters) cf_context_notify(w.id);
      });
  for (auto& t : threads) t.join();
  watchdog.stop();

  EXPECT_FALSE(watchdog.stalled()) << "a waiter slept through a notification";
  int64_t sleeps = 0;
  for (auto& w : waiters) {
    EXPECT_EQ(w.consumed.load(), quota);
    EXPECT_EQ(event_notification_area[w.id - 1].state.load(), CF_NOTIFY_IDLE);
    sleeps += w.sleeps.load();
  }
  EXPECT_GT(sleeps, 0) << "no waiter ever went to sleep: the race was not exercised";
  RecordProperty("notifications", static_cast<int>(quota * kWaiters));
  RecordProperty("sleeps", static_cast<int>(sleeps));
}

// Waiters in lockstep with one notifier each: every round ends in a sleep that only
// the notification can end, so every round crosses the expect, test, sleep window.
TEST_F(NotificationStress, LockstepPairs_EveryRoundSleepsAndIsWoken) {
  constexpr int kPairs = 4;
  const int rounds = fctest::stress_rounds(25000);
  std::vector<Waiter> waiters(kPairs);
  std::vector<std::thread> threads;
  for (auto& w : waiters) {
    threads.emplace_back([&] {
      cf_context_t* context = cf_get_current_context();
      w.id = context->id;
      for (int64_t round = 1; round <= rounds; ++round) {
        for (;;) {
          cf_context_expect_notification(context, 1);
          if (w.posted.load() >= round) break;
          ++w.sleeps;
          cf_context_wait_for_notification(context);
        }
        cf_context_expect_notification(context, 0);
        w.consumed = round;
      }
    });
    threads.emplace_back([&] {
      while (w.id.load() == 0) std::this_thread::yield();
      for (int64_t round = 1; round <= rounds; ++round) {
        while (w.consumed.load() < round - 1) std::this_thread::yield();
        w.posted = round;
        cf_context_notify(w.id);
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
        for (auto& w : waiters) cf_context_notify(w.id);
      });
  for (auto& t : threads) t.join();
  watchdog.stop();

  EXPECT_FALSE(watchdog.stalled()) << "a waiter slept through a notification";
  for (auto& w : waiters) EXPECT_EQ(w.consumed.load(), rounds);
}

}  // namespace
