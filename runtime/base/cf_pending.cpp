/*
 * Items go onto a lock-free last-in-first-out stack by compare-and-swap. The on_pending flag keeps
 * an item from being queued twice. pending_lock lets a single caller run the list: a second caller
 * only raises the count to 2 and leaves. The runner then drains the whole list again. An item
 * whose run returns nonzero is queued again for a later pass.
 */
#include "cf_pending.h"

#include "cf_assert.h"
#include "cf_barrier.h"

std::atomic<cf_pending_t*> pending_list{nullptr};
std::atomic<int> pending_lock{0};

void cf_add_pending(cf_pending_t* item) {
  const int old = item->on_pending.exchange(1);
  if (old == 1) return;  // already queued
  CF_ASSERT(old == 0, "on_pending == 1");
  CF_ASSERT(item->next.load() == nullptr, "pending->next == ((void *)0)");
  cf_pending_t* head = pending_list.load();
  do {
    item->next.store(head);
  } while (!pending_list.compare_exchange_weak(head, item));
}

void cf_run_pending(void) {
  int old = pending_lock.load();
  do {
    if (old == 2) return;  // the runner already knows it must run again
  } while (!pending_lock.compare_exchange_weak(old, old + 1));
  if (old == 1) return;  // the running caller makes one more pass
  CF_ASSERT(old == 0, "old == 0");

  for (;;) {
    cf_pending_t* item = pending_list.exchange(nullptr);
    while (item != nullptr) {
      cf_pending_t* following = item->next.exchange(nullptr);
      // The flag is cleared before the item runs, so a re-add during its run queues it again
      // instead of being dropped.
      item->on_pending.store(0);
      cf_full_barrier();
      if (item->run(item) != 0) cf_add_pending(item);
      item = following;
    }
    // A count of 2 means another caller asked for one more pass, so the runner drains the list
    // again.
    old = pending_lock.fetch_sub(1);
    if (old == 1) return;
    CF_ASSERT(old == 2, "old == 2");
  }
}
