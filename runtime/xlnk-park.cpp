#include "xlnk-park.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "xlnk-safe-point.h"

namespace {

// A real-time signal that nothing else in the program uses.
int park_signal() {
  return SIGRTMIN + 3;
}

// Threads that have stopped, or that answered that they belong to the board.
constexpr int kMaxThreads = 1024;
std::atomic<pid_t> g_answered[kMaxThreads];
std::atomic<int> g_answer_count{0};
// A thread asked again and again at an unsafe place stops wherever it is after a while:
// one that holds a lock there lets it go within microseconds, but one that keeps coming
// back (an idle worker that yields the processor in a loop) would never be found
// elsewhere. A thread that does not answer at all (one blocked in a system call whose
// signals a sanitizer's runtime holds back until the call returns) is left after the
// last bound.
std::atomic<bool> g_insist{false};

constexpr int64_t kRoundNanoseconds = 1'000'000;
constexpr int64_t kPoliteNanoseconds = 100'000'000;
constexpr int64_t kGiveUpNanoseconds = 2'000'000'000;

pid_t current_thread() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Its release pairs with the acquire in answered(): what the thread did before it
// stopped happens before what the ending thread does next.
void answer() {
  const int slot = g_answer_count.fetch_add(1, std::memory_order_relaxed);
  if (slot < kMaxThreads) g_answered[slot].store(current_thread(), std::memory_order_release);
}

bool answered(pid_t thread) {
  int count = g_answer_count.load(std::memory_order_relaxed);
  if (count > kMaxThreads) count = kMaxThreads;
  for (int slot = 0; slot < count; ++slot)
    if (g_answered[slot].load(std::memory_order_acquire) == thread) return true;
  return false;
}

// Answers first: a thread that blocks every signal looks, to the ending thread, like
// one that has opted out.
[[noreturn]] void stop_here() {
  answer();
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  for (;;) ::pause();
}

void park_action(int, siginfo_t*, void* context) {
  const int saved_errno = errno;
  switch (platform::stop_point(stop_here)) {
    case platform::StopPoint::Never:
      answer();
      break;
    case platform::StopPoint::AfterCall:
      break;
    case platform::StopPoint::Here:
      if (g_insist.load(std::memory_order_relaxed) || xlnk_safe_point(context)) stop_here();
      break;
  }
  errno = saved_errno;
}

// Text of a number, for the paths below: the ending thread formats nothing with the C
// library, whose locks a stopped thread may hold.
char* put_number(char* at, long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) *at++ = digits[--n];
  return at;
}

char* put_text(char* at, const char* text) {
  while (*text != '\0') *at++ = *text++;
  return at;
}

// Whether the thread blocks the stop signal (or is gone): from its status file.
bool blocks_stop_signal(pid_t thread) {
  char path[64];
  *put_text(put_number(put_text(path, "/proc/self/task/"), thread), "/status") = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char text[4096];
  size_t length = 0;
  for (ssize_t n = 0; length < sizeof text - 1; length += static_cast<size_t>(n)) {
    n = ::read(fd, text + length, sizeof text - 1 - length);
    if (n <= 0) break;
  }
  ::close(fd);
  text[length] = '\0';
  constexpr char kKey[] = "\nSigBlk:";
  const char* at = text;
  for (; *at != '\0'; ++at) {
    size_t i = 0;
    while (kKey[i] != '\0' && at[i] == kKey[i]) ++i;
    if (kKey[i] == '\0') break;
  }
  if (*at == '\0') return true;
  at += sizeof kKey - 1;
  while (*at == ' ' || *at == '\t') ++at;
  uint64_t mask = 0;
  for (;; ++at) {
    const char c = *at;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    mask = mask << 4 | static_cast<uint64_t>(digit);
  }
  return ((mask >> (park_signal() - 1)) & 1u) != 0;
}

// An entry of getdents64: a 64-bit inode number and offset, then these.
struct LinuxDirent64 {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Calls visit with the id of every thread of the process.
template <class Visit>
void for_each_thread(Visit visit) {
  const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + offsetof(LinuxDirent64, length), sizeof length);
      long thread = 0;
      for (const char* c = buffer + at + offsetof(LinuxDirent64, name); *c >= '0' && *c <= '9'; ++c)
        thread = thread * 10 + *c - '0';
      if (thread > 0) visit(static_cast<pid_t>(thread));
      if (length == 0) break;
      at += length;
    }
  }
  ::close(fd);
}

int64_t nanoseconds_since(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t{now.tv_sec} - start.tv_sec) * 1'000'000'000 + (now.tv_nsec - start.tv_nsec);
}

}  // namespace

void xlnk_park_install(void) {
  xlnk_safe_point_init();
  struct sigaction action {};
  action.sa_sigaction = park_action;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(park_signal(), &action, nullptr);
}

void xlnk_park_other_threads(void) {
  const pid_t self = current_thread();
  const pid_t process = ::getpid();
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    bool waiting = false;
    for_each_thread([&](pid_t thread) {
      if (thread == self || answered(thread) || blocks_stop_signal(thread)) return;
      waiting = true;
      ::syscall(SYS_tgkill, process, thread, park_signal());
    });
    const int64_t elapsed = nanoseconds_since(start);
    if (!waiting) return;
    if (elapsed > kGiveUpNanoseconds) return;
    if (elapsed > kPoliteNanoseconds) g_insist.store(true, std::memory_order_relaxed);
    const timespec round{0, kRoundNanoseconds};
    nanosleep(&round, nullptr);
  }
}

void xlnk_park_self(void) {
  stop_here();
}
