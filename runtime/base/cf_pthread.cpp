#include "cf_pthread.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "cf_assert.h"
#include "cf_barrier.h"
#include "cf_pending.h"
#include "cf_request.h"

pthread_key_t context_key;
cf_notification_slot_t event_notification_area[CF_MAX_CONTEXTS];

namespace {

constexpr unsigned kSlotHashMultiplier = 104729;
constexpr int kClaimAttempts = 5;

std::atomic<bool> context_key_created{false};
std::mutex context_key_mutex;

// A thread's context goes with the thread: its pooled requests and the record are
// freed; its slot stays owned until another thread finds the owner gone.
void context_destroy(void* value) {
  auto* context = static_cast<cf_context_t*>(value);
  cf_request_pool_release(context);
  std::free(context);
}

// Whether the thread with kernel id tid still exists. Only a definite "no such
// entry" counts as gone.
bool owner_exists(int32_t tid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d", tid);
  if (::access(path, F_OK) == 0) return true;
  return errno != ENOENT;
}

int32_t current_tid() {
  return static_cast<int32_t>(::syscall(SYS_gettid));
}

cf_notification_slot_t* slot_of(int id) {
  if (id < 1 || id > CF_MAX_CONTEXTS) return nullptr;
  return &event_notification_area[id - 1];
}

int* futex_word(cf_notification_slot_t* slot) {
  return reinterpret_cast<int*>(&slot->state);
}

[[noreturn]] void fatal(const char* message) {
  std::fputs(message, stderr);
  std::exit(1);
}

}  // namespace

void cf_context_init(void) {
  std::lock_guard<std::mutex> lock(context_key_mutex);
  pthread_key_create(&context_key, context_destroy);
  context_key_created.store(true);
}

cf_context_t* cf_get_current_context(void) {
  if (!context_key_created.load()) {
    // Used before the runtime was opened: make the key once.
    std::lock_guard<std::mutex> lock(context_key_mutex);
    if (!context_key_created.load()) {
      pthread_key_create(&context_key, context_destroy);
      context_key_created.store(true);
    }
  }
  if (void* existing = pthread_getspecific(context_key))
    return static_cast<cf_context_t*>(existing);

  auto* context = static_cast<cf_context_t*>(std::calloc(1, sizeof(cf_context_t)));
  if (context == nullptr) fatal("fatal error: end of memory\n");

  const int32_t tid = current_tid();
  const unsigned start = static_cast<unsigned>(tid) * kSlotHashMultiplier % CF_MAX_CONTEXTS;
  for (unsigned probe = 0; probe < CF_MAX_CONTEXTS; ++probe) {
    const unsigned index = (start + probe) % CF_MAX_CONTEXTS;
    cf_notification_slot_t& slot = event_notification_area[index];
    int32_t expected = 0;
    for (int attempt = 1; attempt <= kClaimAttempts; ++attempt) {
      if (slot.owner_tid.compare_exchange_strong(expected, tid)) {
        slot.state.store(CF_NOTIFY_IDLE);
        context->id = static_cast<int>(index) + 1;
        pthread_setspecific(context_key, context);
        return context;
      }
      // expected now holds the owner found; try to take the slot over only when
      // that owner is gone.
      if (attempt == kClaimAttempts || owner_exists(expected)) break;
    }
  }
  std::free(context);
  fatal("fatal error: cannot reserve context-id\n");
}

int cf_is_valid_context(int id) {
  cf_notification_slot_t* slot = slot_of(id);
  if (slot == nullptr) return 0;
  cf_full_barrier();
  return owner_exists(slot->owner_tid.load()) ? 1 : 0;
}

void cf_context_expect_notification(cf_context_t* context, int flag) {
  cf_notification_slot_t* slot = slot_of(context->id);
  if (slot == nullptr) return;
  slot->state.store(flag != 0 ? CF_NOTIFY_EXPECTING : CF_NOTIFY_IDLE);
  cf_full_barrier();
  if (flag != 0) cf_run_pending();
}

void cf_context_wait_for_notification(cf_context_t* context) {
  cf_notification_slot_t* slot = slot_of(context->id);
  if (slot == nullptr) return;
  int32_t old = CF_NOTIFY_EXPECTING;
  cf_full_barrier();
  slot->state.compare_exchange_strong(old, CF_NOTIFY_SLEEPING);
  cf_full_barrier();
  if (old == CF_NOTIFY_EXPECTING) {
    // Returns at once if a notify already changed the word; a spurious return is
    // harmless, the caller tests its requests again.
    ::syscall(SYS_futex, futex_word(slot), FUTEX_WAIT_PRIVATE, CF_NOTIFY_SLEEPING, nullptr, nullptr,
              0);
    return;
  }
  CF_ASSERT(old == CF_NOTIFY_IDLE, "old == 0");
}

void cf_context_notify(int id) {
  cf_notification_slot_t* slot = slot_of(id);
  if (slot == nullptr) return;
  cf_full_barrier();
  const int32_t old = slot->state.exchange(CF_NOTIFY_IDLE);
  cf_full_barrier();
  if (old == CF_NOTIFY_SLEEPING)
    ::syscall(SYS_futex, futex_word(slot), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
