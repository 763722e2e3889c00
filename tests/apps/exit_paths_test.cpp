// Every way the demonstrator ends on the emulated board, with every kind of input and
// with the launcher's options: a quit, the end of standard input and a terminate
// signal, each with its exact status, its exact messages, and the board left clean.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_run.h"
#include "support/test_data.h"

namespace {

using fctest::call;
using fctest::close_input;
using fctest::expect_board_clean;
using fctest::kMenu;
using fctest::line;
using fctest::pause;
using fctest::report_value;
using fctest::run_launcher;
using fctest::send_signal;
using fctest::SessionResult;
using fctest::Step;
using fctest::TempFile;
using fctest::wait_for;

const std::string kTerminated = "Application Terminated by User\n";
const std::string kCaptureWaits = "Video Init started\n\r";
const std::string kNoSource = "emu: input GPIO: no HDMI source is connected; waiting for one\n";

enum class Ending { Quit, EndOfInput, Terminate };

const char* name_of(Ending ending) {
  switch (ending) {
    case Ending::Quit:
      return "quit";
    case Ending::EndOfInput:
      return "end of input";
    case Ending::Terminate:
      return "SIGTERM";
  }
  return "";
}

struct Input {
  const char* kind;
  std::string option;  // the value of --input
};

// Test names show the kind, not the bytes.
void PrintTo(const Input& input, std::ostream* out) {
  *out << input.kind;
}

std::vector<Input> inputs() {
  std::vector<Input> all = {
      {"pattern", "pattern"}, {"picture", fctest::sample("building.jpg")}, {"none", "none"}};
  if (FASTCORNER_VIDEO_FILES) all.push_back({"video", fctest::sample("vtest.avi")});
  return all;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

// A folder for the snapshots, removed with what is in it when the value goes.
struct TempFolder {
  TempFolder() : path(testing::TempDir() + "/snapshots-" + std::to_string(::getpid())) {
    ::mkdir(path.c_str(), 0777);
  }
  ~TempFolder() {
    for (const char* name : {"/display.png", "/input.png", "/.display.png", "/.input.png"})
      std::remove((path + name).c_str());
    ::rmdir(path.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path;
};

class ExitPaths : public testing::TestWithParam<Input> {};

// Each ending with each input: once with no other option, once with all of them.
// Without an input the capture's initialisation waits for one before the menu starts,
// so nothing reads a quit or notices the end of input: only the signal ends the run.
TEST_P(ExitPaths, EveryEnding_WithAndWithoutTheOptions_ExactStatusAndACleanBoard) {
  const Input& input = GetParam();
  for (const bool all_options : {false, true}) {
    for (const Ending ending : {Ending::Quit, Ending::EndOfInput, Ending::Terminate}) {
      const std::string what = std::string(name_of(ending)) + ", input " + input.kind +
                               (all_options ? ", every option" : "");
      TempFile state("state");
      TempFile counts("counts");
      TempFolder snapshots;
      std::vector<std::string> args = {"--input=" + input.option, "--state-report=" + state.path};
      if (all_options) {
        args.insert(args.end(),
                    {"--snapshot-dir=" + snapshots.path, "--frame-counts=" + counts.path,
                     "--fabric-clock=150", "--fault=marker-present"});
      }
      const bool waits = input.option == "none";
      std::vector<Step> script = {wait_for(waits ? kCaptureWaits : kMenu)};
      // The snapshots' first pictures are written (the exit that followed crashed).
      if (all_options && !waits)
        script.push_back(
            call([&snapshots](pid_t) { return exists(snapshots.path + "/input.png"); }, 5000));
      if (ending == Ending::Quit) script.push_back(line("4"));
      if (ending == Ending::EndOfInput) script.push_back(close_input());
      if (waits) script.push_back(pause(300));
      if (ending == Ending::Terminate || waits) script.push_back(send_signal(SIGTERM));

      const SessionResult r = run_launcher(args, script, std::chrono::seconds(30));
      ASSERT_TRUE(r.exited) << what << "\n" << r.err;
      const bool signalled = ending == Ending::Terminate || waits;
      EXPECT_EQ(r.status, signalled ? 255 : 0) << what;
      EXPECT_EQ(r.err, waits ? kNoSource + kTerminated : signalled ? kTerminated : "") << what;
      // Where the output stops: after the quit's echo, after the menu, or in the wait
      // for an input (a signal to a running program comes at any line).
      const std::string last = waits                    ? kCaptureWaits
                               : ending == Ending::Quit ? kMenu + "You entered: 4\n"
                                                        : kMenu;
      if (!signalled || waits) {
        ASSERT_GE(r.out.size(), last.size()) << what;
        EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << what;
      }
      expect_board_clean(state.text(), what);
      if (all_options && !waits) {
        EXPECT_TRUE(exists(snapshots.path + "/display.png")) << what;
        EXPECT_FALSE(report_value(counts.text(), "timer readings").empty()) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ExitPaths, testing::ValuesIn(inputs()),
                         [](const testing::TestParamInfo<Input>& run) {
                           return std::string(run.param.kind);
                         });

}  // namespace
