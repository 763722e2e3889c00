// A lock-free list of pending work that completion code on any thread can hand to
// whichever thread next waits. At most one thread runs the list at a time; items
// added while it runs are taken in its next pass.
#pragma once

#include <atomic>

struct cf_pending_t {
  std::atomic<cf_pending_t*> next;
  std::atomic<int> on_pending;     // 1 while the item is in the list
  int (*run)(cf_pending_t* item);  // nonzero: stay pending
};

// Runner state: 0 no runner, 1 one runner, 2 the runner was asked to run again.
extern std::atomic<cf_pending_t*> pending_list;
extern std::atomic<int> pending_lock;

void cf_add_pending(cf_pending_t* item);
void cf_run_pending(void);
