// A terminate signal at any moment of the processing modes: the program's threads are
// stopped before the exit tears down what they use, so every run ends the same way,
// with the one message, status 255 and the board left clean.
#include <signal.h>

#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "launcher_run.h"
#include "support/slow_build.h"

namespace {

using fctest::call;
using fctest::expect_board_clean;
using fctest::kMenu;
using fctest::line;
using fctest::pause;
using fctest::run_launcher;
using fctest::send_signal;
using fctest::SessionResult;
using fctest::TempFile;
using fctest::wait_for;

// Slow builds (sanitizers, user-mode emulation) run fewer.
constexpr int kRuns = fctest::kSlowBuild ? 6 : 25;

// Whether the process has ended (it is gone, or a zombie waiting for its parent).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'Z';
}

void terminate_at_random_moments(const char* mode, const char* running, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment_ms(0, 400);
  for (int run = 0; run < kRuns; ++run) {
    const int moment = moment_ms(random);
    const std::string what = std::string("mode ") + mode + ", run " + std::to_string(run) + ", " +
                             std::to_string(moment) + " ms in";
    TempFile state("state");
    // Standard input stays open to the end, as at a terminal.
    const SessionResult r = run_launcher({"--state-report=" + state.path},
                                         {wait_for(kMenu), line(mode), wait_for(running),
                                          pause(moment), send_signal(SIGTERM), call(ended, 20000)},
                                         std::chrono::seconds(30));
    ASSERT_TRUE(r.exited) << what << "\n" << r.err;
    EXPECT_EQ(r.status, 255) << what;
    EXPECT_EQ(r.err, "Application Terminated by User\n") << what;
    expect_board_clean(state.text(), what);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(SignalDuringModes, TerminateDuringTheOpenCvMode_OneMessageAnd255_BoardClean) {
  // From the first frame's end on: the first frame loads libraries (a thread pool), and
  // a thread stopped inside a library's loading would hold the loader's lock.
  terminate_at_random_moments("1", "corners detected\n", 1);
}

TEST(SignalDuringModes, TerminateDuringTheAcceleratedMode_OneMessageAnd255_BoardClean) {
  terminate_at_random_moments("2", "cv hardware implementation running ! \n", 2);
}

}  // namespace
