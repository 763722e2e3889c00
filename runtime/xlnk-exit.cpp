#include "xlnk-exit.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "xlnk-core.h"
#include "xlnk-park.h"

namespace {

constexpr int kSignalExitStatus = 255;
constexpr int kTerminatingSignals[] = {SIGINT, SIGQUIT, SIGTERM};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS};

const char* exception_message(int signal) {
  switch (signal) {
    case SIGINT:
    case SIGQUIT:
    case SIGTERM:
      return "Application Terminated by User\n";
    case SIGBUS:
    case SIGSEGV:
      return "ERROR: application performed illegal memory access and is being terminated\n";
    default:
      return "Exit\n";
  }
}

// Written with write(2): a stopped thread may hold standard error's lock.
void write_message(int signal) {
  const char* message = exception_message(signal);
  size_t length = 0;
  while (message[length] != '\0') ++length;
  while (length > 0) {
    const ssize_t n = ::write(STDERR_FILENO, message, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    message += n;
    length -= static_cast<size_t>(n);
  }
}

[[noreturn]] void end_now(int signal) {
  write_message(signal);
  _exit(kSignalExitStatus);
}

pid_t current_thread() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The end: 0 while the program runs, the signal that began it, or kProgramEnd.
constexpr int kProgramEnd = -1;
std::atomic<int> g_end{0};
std::atomic<pid_t> g_program_end_thread{0};
std::atomic<pid_t> g_exit_thread{0};
std::atomic<void (*)()> g_exit_step{nullptr};

// A signal hands its exit over a pipe to the exit thread, which makes it in a normal
// context.
int exit_pipe[2] = {-1, -1};
std::atomic<bool> exit_thread_running{false};

bool ends_the_process(pid_t thread) {
  const int end = g_end.load();
  if (end > 0) return thread == g_exit_thread.load();
  return end == kProgramEnd && thread == g_program_end_thread.load();
}

// A stopped thread may hold a lock that the exit needs after all (one stopped inside a
// library's initialiser while it is being loaded holds the dynamic loader's): then
// the process ends with the status alone once the bound has passed.
constexpr unsigned kExitBoundSeconds = 20;

void bound_the_exit() {
  struct sigaction action {};
  action.sa_handler = [](int) { _exit(kSignalExitStatus); };
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm_only, nullptr);
  ::alarm(kExitBoundSeconds);
}

void* exit_thread(void*) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  g_exit_thread.store(current_thread());
  for (;;) {
    char byte = 0;
    const ssize_t n = ::read(exit_pipe[0], &byte, 1);
    if (n == 1) break;
    if (n == 0) return nullptr;  // nobody can signal any more
  }
  if (void (*step)() = g_exit_step.load()) step();
  xlnk_park_other_threads();
  write_message(g_end.load());
  bound_the_exit();
  std::exit(kSignalExitStatus);
}

bool start_exit_thread() {
  if (exit_thread_running.load()) return true;
  if (::pipe2(exit_pipe, O_CLOEXEC) != 0) return false;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, exit_thread, nullptr) != 0) {
    ::close(exit_pipe[0]);
    ::close(exit_pipe[1]);
    exit_pipe[0] = exit_pipe[1] = -1;
    return false;
  }
  pthread_detach(thread);
  exit_thread_running.store(true);
  return true;
}

// A fault, as opposed to a fault signal sent by someone: the faulting instruction would
// fault again if the handler returned.
bool is_fault(int signal, const siginfo_t* info) {
  return (signal == SIGSEGV || signal == SIGBUS) && info != nullptr && info->si_code > 0;
}

void on_fault(int signal) {
  const pid_t self = current_thread();
  int end = 0;
  const bool first = g_end.compare_exchange_strong(end, signal);
  // Inside a platform call the board may hold its locks, and a thread of the board
  // cannot stop: the board cannot be closed in order any more.
  const bool may_stop = platform::stop_point(nullptr) == platform::StopPoint::Here;
  if (first && may_stop && exit_thread_running.load()) {
    const char byte = 1;
    if (::write(exit_pipe[1], &byte, 1) != 1) end_now(signal);
    xlnk_park_self();
  }
  if (first || end == kProgramEnd || self == g_exit_thread.load() || !may_stop) end_now(signal);
  // A signal's exit is under way: this thread stops as the others do.
  xlnk_park_self();
}

void fault_action(int signal, siginfo_t* info, void*) {
  if (is_fault(signal, info)) on_fault(signal);
  xlnk_exception_handler(signal);
}

void claim_at_exit() {
  xlnk_exit_begin();
}

}  // namespace

// A signal that was sent: the first one begins the end, and this thread goes on until
// the exit thread stops it; later ones, or one that comes during the program's own
// end, change nothing.
void xlnk_exception_handler(int signal) {
  const int saved_errno = errno;
  int end = 0;
  if (g_end.compare_exchange_strong(end, signal)) {
    if (!exit_thread_running.load()) end_now(signal);
    const char byte = 1;
    if (::write(exit_pipe[1], &byte, 1) != 1) end_now(signal);
  }
  errno = saved_errno;
}

void xlnk_exit_install(void) {
  if (!start_exit_thread())
    std::fputs("WARNING: no exit thread; signals end the process without clean-up\n", stderr);
  xlnk_park_install();
  struct sigaction action {};
  action.sa_handler = xlnk_exception_handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kTerminatingSignals) sigaction(signal, &action, nullptr);
  action.sa_sigaction = fault_action;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int signal : kFaultSignals) sigaction(signal, &action, nullptr);
  // A program's own end claims it, so that a signal during it starts no second one.
  static std::atomic<bool> claim_registered{false};
  if (!claim_registered.exchange(true)) std::atexit(claim_at_exit);
}

void xlnk_exit_begin(void) {
  const pid_t self = current_thread();
  int end = 0;
  if (g_end.compare_exchange_strong(end, kProgramEnd)) {
    g_program_end_thread.store(self);
    return;
  }
  if (!ends_the_process(self)) xlnk_park_self();
}

void xlnk_set_exit_step(void (*step)(void)) {
  g_exit_step.store(step);
}
