// Thread contexts, their notification slots and the sleep and wake-up protocol.
#include "cf_pthread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/wait_until.h"

namespace {

int32_t tid() {
  return static_cast<int32_t>(::syscall(SYS_gettid));
}

unsigned start_slot(int32_t t) {
  return static_cast<unsigned>(t) * 104729u % 256;
}

// The kernel id of a thread that has ended and been reaped. A joined thread can still
// be finishing its exit for a moment (under user-mode emulation for longer), so this
// waits until its /proc entry is gone.
int32_t ended_thread_id() {
  std::atomic<int32_t> id{0};
  std::thread([&] { id = tid(); }).join();
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d", id.load());
  fctest::wait_until([&] { return ::access(path, F_OK) != 0; }, std::chrono::seconds(5));
  return id;
}

void release_all_slots() {
  for (auto& slot : event_notification_area) {
    slot.owner_tid = 0;
    slot.state = 0;
  }
}

class Contexts : public testing::Test {
 protected:
  void SetUp() override {
    release_all_slots();
    cf_context_init();
  }
};

TEST_F(Contexts, FirstUse_ClaimsTheHashedSlot_AndKeepsTheContext) {
  cf_context_t* context = cf_get_current_context();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->status, 0);
  EXPECT_EQ(context->free_requests, nullptr);
  EXPECT_EQ(context->id, static_cast<int>(start_slot(tid())) + 1);
  EXPECT_EQ(event_notification_area[context->id - 1].owner_tid.load(), tid());
  EXPECT_EQ(cf_get_current_context(), context);
}

TEST_F(Contexts, HashCollision_TakesTheNextSlot) {
  std::thread([] {
    const unsigned start = start_slot(tid());
    event_notification_area[start].owner_tid = static_cast<int32_t>(getpid());  // alive
    EXPECT_EQ(cf_get_current_context()->id, static_cast<int>((start + 1) % 256) + 1);
  }).join();
}

// Every slot is held by a live thread except one whose owner has ended: the new
// thread must take that one over, wherever its own hash points.
TEST_F(Contexts, SlotOfAnEndedThread_IsTakenOver) {
  const int32_t gone = ended_thread_id();
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d", gone);
  if (::access(path, F_OK) == 0 || errno != ENOENT) GTEST_SKIP() << "thread id still visible";
  for (auto& slot : event_notification_area) slot.owner_tid = static_cast<int32_t>(getpid());
  event_notification_area[17].owner_tid = gone;
  event_notification_area[17].state = 2;
  std::thread([] {
    cf_context_t* context = cf_get_current_context();
    EXPECT_EQ(context->id, 18);
    EXPECT_EQ(event_notification_area[17].owner_tid.load(), tid());
    EXPECT_EQ(event_notification_area[17].state.load(), 0);
  }).join();
}

TEST_F(Contexts, NoSlotLeft_IsFatal) {
  for (auto& slot : event_notification_area) slot.owner_tid = static_cast<int32_t>(getpid());
  EXPECT_EXIT(cf_get_current_context(), testing::ExitedWithCode(1),
              "^fatal error: cannot reserve context-id\n$");
}

TEST_F(Contexts, ManyThreads_GetDistinctSlots) {
  constexpr int kThreads = 24;
  std::vector<int> ids(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ids[i] = cf_get_current_context()->id;
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();  // all alive at once
    });
  }
  for (auto& t : threads) t.join();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST_F(Contexts, IsValidContext) {
  const int own = cf_get_current_context()->id;
  const int other = own % 256 + 1;
  event_notification_area[other - 1].owner_tid = ended_thread_id();
  EXPECT_EQ(cf_is_valid_context(0), 0);
  EXPECT_EQ(cf_is_valid_context(257), 0);
  EXPECT_EQ(cf_is_valid_context(own), 1);
  EXPECT_EQ(cf_is_valid_context(other), 0);
}

TEST_F(Contexts, NotifyOutOfRange_ChangesNothing) {
  for (auto& slot : event_notification_area) slot.state = 2;
  cf_context_notify(0);
  cf_context_notify(257);
  for (auto& slot : event_notification_area) EXPECT_EQ(slot.state.load(), 2);
}

// A notify between the owner's expect and its sleep leaves the word at 0: the
// wait returns at once instead of sleeping.
TEST_F(Contexts, NotifyBeforeSleep_WaitReturnsAtOnce) {
  cf_context_t* context = cf_get_current_context();
  cf_context_expect_notification(context, 1);
  EXPECT_EQ(event_notification_area[context->id - 1].state.load(), 1);
  cf_context_notify(context->id);
  cf_context_wait_for_notification(context);
  EXPECT_EQ(event_notification_area[context->id - 1].state.load(), 0);
}

TEST_F(Contexts, SleepingOwner_IsWokenByNotify) {
  cf_context_t* context = cf_get_current_context();
  const int id = context->id;
  std::thread notifier([id] {
    while (event_notification_area[id - 1].state.load() != 2) std::this_thread::yield();
    cf_context_notify(id);
  });
  cf_context_expect_notification(context, 1);
  cf_context_wait_for_notification(context);
  notifier.join();
  EXPECT_EQ(event_notification_area[id - 1].state.load(), 0);
}

TEST_F(Contexts, WaitWhileAlreadySleeping_IsAnAssertion) {
  cf_context_t* context = cf_get_current_context();
  event_notification_area[context->id - 1].state = 2;
  EXPECT_DEATH(cf_context_wait_for_notification(context), "Assertion `old == 0' failed");
}

// Waiters sleep on their words while notifiers complete their work from other
// threads, racing every step. A lost wake-up leaves a waiter asleep with its work
// done; the watchdog then wakes everyone and the test fails.
TEST_F(Contexts, NotifyRacingWait_LosesNoWakeUp) {
  constexpr int kWaiters = 6;
  constexpr int kRounds = 3000;
  struct Waiter {
    std::atomic<int> id{0};
    std::atomic<int> posted{0};
    std::atomic<int> seen{0};
  };
  std::vector<Waiter> waiters(kWaiters);
  std::atomic<bool> finished{false};
  std::atomic<bool> rescued{false};

  std::vector<std::thread> threads;
  for (int w = 0; w < kWaiters; ++w) {
    threads.emplace_back([&, w] {
      cf_context_t* context = cf_get_current_context();
      waiters[w].id = context->id;
      for (int round = 1; round <= kRounds; ++round) {
        for (;;) {
          cf_context_expect_notification(context, 1);
          if (waiters[w].posted.load() >= round) break;
          cf_context_wait_for_notification(context);
        }
        cf_context_expect_notification(context, 0);
        waiters[w].seen = round;
      }
    });
  }
  std::thread notifier([&] {
    for (int round = 1; round <= kRounds; ++round) {
      for (auto& waiter : waiters) {
        while (waiter.id.load() == 0 || waiter.seen.load() < round - 1) std::this_thread::yield();
        waiter.posted = round;
        cf_context_notify(waiter.id);
      }
    }
  });
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished.load()) {
      if (std::chrono::steady_clock::now() > deadline) {
        rescued = true;
        for (auto& waiter : waiters) cf_context_notify(waiter.id);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  notifier.join();
  for (auto& t : threads) t.join();
  finished = true;
  watchdog.join();
  EXPECT_FALSE(rescued.load()) << "a waiter slept through its notification";
  for (auto& waiter : waiters) EXPECT_EQ(waiter.seen.load(), kRounds);
}

}  // namespace
