// The lock-free pending list: adders on any thread, one runner at a time.
#include "cf_pending.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An item that counts its runs and stays pending while it has reruns left. Its
// adders count their adds; each run notes the most adds it has seen.
struct Work {
  cf_pending_t item{};
  std::atomic<int> runs{0};
  std::atomic<int> reruns{0};
  std::function<void()> during_run;
  std::atomic<int> adds{0};
  std::atomic<int> adds_seen{0};
};

int run_work(cf_pending_t* item) {
  auto* work = reinterpret_cast<Work*>(item);
  ++work->runs;
  const int adds = work->adds.load();
  if (adds > work->adds_seen.load()) work->adds_seen = adds;
  if (work->during_run) work->during_run();
  return work->reruns.fetch_sub(1) > 0 ? 1 : 0;
}

void make(Work& work) {
  work.item.next = nullptr;
  work.item.on_pending = 0;
  work.item.run = run_work;
}

class PendingList : public testing::Test {
 protected:
  void SetUp() override {
    pending_list = nullptr;
    pending_lock = 0;
  }
};

TEST_F(PendingList, AddTwice_QueuesOnce_AndRunsOnce) {
  Work work;
  make(work);
  cf_add_pending(&work.item);
  cf_add_pending(&work.item);
  EXPECT_EQ(work.item.on_pending.load(), 1);
  cf_run_pending();
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(work.item.on_pending.load(), 0);
  EXPECT_EQ(pending_list.load(), nullptr);
  EXPECT_EQ(pending_lock.load(), 0);
}

TEST_F(PendingList, RunReturningNonzero_IsQueuedAgain_AndRunsOnceMore) {
  Work work;
  make(work);
  work.reruns = 1;
  cf_add_pending(&work.item);
  cf_run_pending();
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(work.item.on_pending.load(), 1);
  EXPECT_EQ(pending_list.load(), &work.item);
  cf_run_pending();
  EXPECT_EQ(work.runs.load(), 2);
  EXPECT_EQ(work.item.on_pending.load(), 0);
}

// While A runs, another thread adds B and asks to run the list: that call returns
// at once, and the runner makes one more pass that runs B.
TEST_F(PendingList, SecondRunner_ReturnsAtOnce_AndTheRunnerPassesAgain) {
  Work a, b;
  make(a);
  make(b);
  std::atomic<int> lock_seen{-1};
  a.during_run = [&] {
    std::thread([&] {
      cf_add_pending(&b.item);
      cf_run_pending();
      lock_seen = pending_lock.load();
    }).join();
    EXPECT_EQ(b.runs.load(), 0);
  };
  cf_add_pending(&a.item);
  cf_run_pending();
  EXPECT_EQ(lock_seen.load(), 2);
  EXPECT_EQ(a.runs.load(), 1);
  EXPECT_EQ(b.runs.load(), 1);
  EXPECT_EQ(pending_lock.load(), 0);
}

// Each adder counts an add before it adds. Only a run that starts after an add can see
// its count, so a run that saw the last add of an item came after every add of it;
// the adders' own calls must bring that run about, with no run after they end.
TEST_F(PendingList, ConcurrentAddersAndRunners_EveryAddIsFollowedByARun) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<Work> works(kThreads);
  for (auto& w : works) make(w);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        ++works[t].adds;
        cf_add_pending(&works[t].item);
        cf_run_pending();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (auto& w : works) {
    EXPECT_EQ(w.adds_seen.load(), kRounds);
    EXPECT_GE(w.runs.load(), 1);
    EXPECT_LE(w.runs.load(), kRounds);
    EXPECT_EQ(w.item.on_pending.load(), 0);
  }
  EXPECT_EQ(pending_list.load(), nullptr);
  EXPECT_EQ(pending_lock.load(), 0);
}

TEST_F(PendingList, ImpossibleStates_AreAssertions) {
  Work work;
  make(work);
  work.item.on_pending = 3;
  EXPECT_DEATH(cf_add_pending(&work.item), "Assertion `on_pending == 1' failed");
  make(work);
  work.item.next = &work.item;
  EXPECT_DEATH(cf_add_pending(&work.item),
               "Assertion `pending->next == \\(\\(void \\*\\)0\\)' failed");
  pending_lock = 5;
  EXPECT_DEATH(cf_run_pending(), "Assertion `old == 0' failed");
}

}  // namespace
