/*
 * Runs a program as a child on three pipes and plays a script against it. A script step writes to
 * standard input, pauses, signals, closes input, waits for output or polls a callback with the
 * pid. Throughout, drain() polls the output and error pipes and appends what arrives to the
 * result. At end of file it closes that pipe and sets its fd to -1, which the loops use to stop.
 * After the script, input is closed, output is read until both pipes close or the overall deadline
 * passes, and the child is reaped, or killed and reaped if it has not ended.
 */
#include "session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "support/test_data.h"

namespace fctest {

Step line(const std::string& text) {
  // Aggregate order is kind, text, duration, signal, check.
  return {Step::Kind::Write, text + "\n", {}, 0, {}};
}
Step pause(int milliseconds) {
  return {Step::Kind::Pause, {}, std::chrono::milliseconds(milliseconds), 0, {}};
}
Step send_signal(int signal) {
  return {Step::Kind::Signal, {}, {}, signal, {}};
}
Step close_input() {
  return {Step::Kind::CloseInput, {}, {}, 0, {}};
}
Step wait_for(const std::string& text, int milliseconds) {
  return {Step::Kind::WaitForOutput, text, std::chrono::milliseconds(milliseconds), 0, {}};
}
// With the default time-out of 0, the check still runs exactly once, because the loop calls it
// before testing the deadline.
Step call(std::function<bool(pid_t)> check, int milliseconds) {
  Step step{Step::Kind::Call, {}, std::chrono::milliseconds(milliseconds), 0, {}};
  step.check = std::move(check);
  return step;
}

PipedChild spawn_piped(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2], err[2];
  // Close-on-exec on every end: the dup2 copies on 0, 1 and 2 lose the flag, so the exec'd child
  // keeps only its standard streams.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    return {};
  // The command is made before the fork: the child only redirects and executes.
  std::vector<std::string> words = program_runner();
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into words, which stays alive through execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  PipedChild child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  child.in = in[1];
  child.out = out[0];
  child.err = err[0];
  ::signal(SIGPIPE, SIG_IGN);
  return child;
}

namespace {

using Clock = std::chrono::steady_clock;

// Reads what is available on the child's output and error for up to `wait`.
void drain(PipedChild& child, SessionResult& result, std::chrono::milliseconds wait) {
  pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  // A zero wait makes a non-blocking check; poll ignores descriptors already set to -1.
  const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
  if (ready <= 0) return;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
    // One read of up to 64 KiB per ready pipe; callers loop. POLLHUP with no data reads 0 and
    // counts as end of file, as does an error.
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    std::string& sink = i == 0 ? result.out : result.err;
    if (n > 0) {
      sink.append(buffer, static_cast<size_t>(n));
    } else {
      ::close(fds[i].fd);
      (i == 0 ? child.out : child.err) = -1;
    }
  }
}

}  // namespace

SessionResult run_session(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<Step>& script, std::chrono::milliseconds limit) {
  SessionResult result;
  PipedChild child = spawn_piped(program, args);
  // Fork failure returns the defaults: exited false, status -1, not timed out.
  if (child.pid < 0) return result;
  const auto deadline = Clock::now() + limit;
  auto close_in = [&child] {
    if (child.in >= 0) ::close(child.in);
    child.in = -1;
  };
  for (const Step& step : script) {
    switch (step.kind) {
      case Step::Kind::Write:
        // A failed write, such as EPIPE after the child has exited, closes input so later writes
        // are skipped.
        if (child.in >= 0 && ::write(child.in, step.text.data(), step.text.size()) < 0) close_in();
        // Draining after each write keeps a chatty child from blocking on a full pipe.
        drain(child, result, std::chrono::milliseconds(0));
        break;
      case Step::Kind::Pause: {
        const auto until = Clock::now() + step.duration;
        // Ends early once both pipes are closed.
        while (Clock::now() < until && (child.out >= 0 || child.err >= 0))
          drain(child, result,
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        break;
      }
      case Step::Kind::Signal:
        ::kill(child.pid, step.signal);
        break;
      case Step::Kind::CloseInput:
        close_in();
        break;
      case Step::Kind::Call: {
        const auto until = Clock::now() + step.duration;
        drain(child, result, std::chrono::milliseconds(0));
        while (!step.check(child.pid) && Clock::now() < until)
          drain(child, result, std::chrono::milliseconds(50));
        break;
      }
      case Step::Kind::WaitForOutput: {
        const auto until = Clock::now() + step.duration;
        // Gives up silently at the time-out or when output closes; the test must check result.out
        // itself.
        while (result.out.find(step.text) == std::string::npos && Clock::now() < until &&
               child.out >= 0)
          drain(child, result, std::chrono::milliseconds(50));
        break;
      }
    }
  }
  // Lets a program that reads until end of input finish.
  close_in();
  // The deadline counts from the start, so script time uses up the same limit.
  while ((child.out >= 0 || child.err >= 0) && Clock::now() < deadline)
    drain(child, result, std::chrono::milliseconds(100));
  // A program may close its output and still not end: its wait has the same limit.
  int status = 0;
  bool ended = false;
  // Waits only once both pipes are closed; otherwise the child is treated as hung and killed
  // below.
  if (child.out < 0 && child.err < 0) {
    for (;;) {
      const pid_t waited = ::waitpid(child.pid, &status, WNOHANG);
      ended = waited == child.pid || (waited < 0 && errno != EINTR);
      if (ended || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!ended) {
    result.timed_out = true;
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &status, 0);
  }
  for (int fd : {child.out, child.err})
    if (fd >= 0) ::close(fd);
  // A child killed by a signal, or timed out, has exited false and status -1.
  result.exited = !result.timed_out && WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace fctest
