// Per-thread runtime contexts and their notification slots.
//
// Every thread that submits or waits for transfers owns a context. Its slot in the
// process-wide notification area lets completion code on any thread wake it from a
// futex sleep without losing a wake-up: expect (state 1), test, then sleep only if
// nobody notified in between (state 1 -> 2).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

struct cf_request_info_t;

struct cf_context_t {
  int status;                        // last error status of the thread (5: out of memory)
  int id;                            // 1..CF_MAX_CONTEXTS: notification slot + 1
  cf_request_info_t* free_requests;  // pool of freed requests, last freed first
};

constexpr int CF_MAX_CONTEXTS = 256;

// Notification word values.
constexpr int32_t CF_NOTIFY_IDLE = 0;       // idle, or notified
constexpr int32_t CF_NOTIFY_EXPECTING = 1;  // the owner is about to test its requests
constexpr int32_t CF_NOTIFY_SLEEPING = 2;   // the owner sleeps on the word

struct cf_notification_slot_t {
  std::atomic<int32_t> owner_tid;  // kernel thread id of the owner, 0 when free
  std::atomic<int32_t> state;      // futex word
};
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) &&
                  std::atomic<int32_t>::is_always_lock_free,
              "notification words are futex words");

extern pthread_key_t context_key;
extern cf_notification_slot_t event_notification_area[CF_MAX_CONTEXTS];

// Creates the thread-local key of the contexts (a new one on every call).
void cf_context_init(void);
// The calling thread's context, created and given a slot on first use.
cf_context_t* cf_get_current_context(void);
// 1 if id is in range and its owner thread still exists.
int cf_is_valid_context(int id);

void cf_context_expect_notification(cf_context_t* context, int flag);
void cf_context_wait_for_notification(cf_context_t* context);
void cf_context_notify(int id);
