// Board faults met by the whole program on the emulated board: what it says, how it
// ends, and that the runtime's stop hook leaves the board as it found it.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "launcher_run.h"

namespace {

using fctest::kIllegalAccess;
using fctest::kMenu;
using fctest::line;
using fctest::pause;
using fctest::report_value;
using fctest::run_launcher;
using fctest::send_signal;
using fctest::SessionResult;
using fctest::TempFile;
using fctest::wait_for;

// The marker is gone and nothing is registered with the driver; what stays mapped and
// open is the runtime's own: the global timer page and the /dev/mem it came from.
void expect_board_released(const std::string& report, const char* devices = "none",
                           const char* kept = "1") {
  EXPECT_EQ(report_value(report, "marker"), "absent") << report;
  EXPECT_EQ(report_value(report, "registered devices"), devices) << report;
  EXPECT_EQ(report_value(report, "driver buffers"), devices == std::string("none") ? "0" : "")
      << report;
  EXPECT_EQ(report_value(report, "mappings"), kept) << report;
  EXPECT_EQ(report_value(report, "open board files"), kept) << report;
}

TEST(FaultScenarios, NoDataMoverDriver_SoftwareModeStillRuns) {
  TempFile state("state");
  const SessionResult r =
      run_launcher({"--fault=no-xlnk", "--state-report=" + state.path},
                   {wait_for(kMenu), line("1"), wait_for("corners detected\n"), line("4")});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "ERROR: unable to open xlnk -1\n"
            "ERROR: File /dev/uio4 open error\n"
            "ERROR: File /dev/uio2 open error\n"
            "ERROR: File /dev/uio3 open error\n"
            "rm: can't remove '/xlnk_reg_done': No such file or directory\n");
  EXPECT_NE(r.out.find("ocv software implementation running ! "), std::string::npos);
  expect_board_released(state.text(), "no driver");
}

TEST(FaultScenarios, MarkerPresentAtStart_SkipsRegistration_AndIsRemovedAtExit) {
  TempFile state("state");
  const SessionResult r = run_launcher(
      {"--fault=marker-present", "--state-report=" + state.path},
      {wait_for(kMenu), line("2"), wait_for("implementation running ! "), pause(200), line("4")});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string report = state.text();
  EXPECT_EQ(report_value(report, "driver init requests"), "0") << report;
  EXPECT_NE(report_value(report, "accelerator runs"), "0") << report;
  expect_board_released(report);
}

// Without /dev/mem no window, frame or timer page is mapped: bring-up says so and
// carries on to the menu. The accelerated mode then meets frames the data mover does
// not know, which ends the process with status 1 through the stop hook (the menu
// thread still waiting for a line: the pause ends as soon as the process does).
TEST(FaultScenarios, DevMemRefused_BringUpCarriesOn) {
  const std::string refused = "Couldn't open /dev/mem\n";
  const std::string bring_up = refused + refused + refused + refused +
                               "Check with printMap :\n"
                               "VDMA Configuration Initialization failed 1\r\n"
                               "main() : creating thread for menu selection, \n" +
                               kMenu;
  const std::string runtime_refused = "ERROR: /dev/mem can't be opened\n";
  const std::string runtime_err =
      runtime_refused + runtime_refused + runtime_refused + runtime_refused;
  struct Case {
    const char* mode;
    int status;
    // What the mode says when it starts; its newline may come after the menu's text,
    // which the other thread prints at the same time.
    const char* running;
    const char* err_after;
  };
  const Case cases[] = {
      {"4", 0, "", ""},
      {"2", 1, "cv hardware implementation running ! ",
       "ERROR: DMASIMPLE could not find physical address for buffer - make sure the buffer "
       "is allocated with sds_alloc\n"},
  };
  for (const Case& c : cases) {
    TempFile state("state");
    const SessionResult r =
        run_launcher({"--fault=dev-mem-refused", "--state-report=" + state.path},
                     {wait_for(kMenu), line(c.mode), wait_for(c.running), pause(5000)});
    ASSERT_TRUE(r.exited) << c.mode << r.err;
    EXPECT_EQ(r.status, c.status) << c.mode;
    const std::string chosen = bring_up + "You entered: " + c.mode + "\n";
    EXPECT_EQ(r.out.substr(0, chosen.size()), chosen) << c.mode;
    EXPECT_NE(r.out.find(c.running), std::string::npos) << c.mode << "\n" << r.out;
    EXPECT_EQ(r.err, runtime_err + c.err_after) << c.mode;
    expect_board_released(state.text(), "none", "0");
  }
}

TEST(FaultScenarios, InputNeverReady_WaitsUntilTerminated) {
  TempFile state("state");
  const SessionResult r =
      run_launcher({"--fault=input-never-ready", "--state-report=" + state.path},
                   {wait_for("Video Init started\n\r"), pause(500), send_signal(SIGTERM)});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err,
            "emu: input GPIO: the HDMI input never becomes ready; waiting\n"
            "Application Terminated by User\n");
  // Still waiting for the input when the signal came: no menu, no capture.
  const std::string waiting = "Video Init started\n\r";
  ASSERT_GE(r.out.size(), waiting.size());
  EXPECT_EQ(r.out.substr(r.out.size() - waiting.size()), waiting);
  const std::string report = state.text();
  EXPECT_EQ(report_value(report, "driver reset requests"), "1") << report;
  expect_board_released(report);
}

// No memory for the start command's request: every frame of the accelerated mode says
// so, and neither DMA engine is programmed, so nothing waits for a transfer that
// cannot end; the program quits as usual.
TEST(FaultScenarios, NoMemoryForRequests_AcceleratedModeSaysSo_NothingHangs) {
  TempFile state("state");
  const SessionResult r = run_launcher(
      {"--fault=request-allocations=0", "--state-report=" + state.path},
      {wait_for(kMenu), line("2"), wait_for("implementation running ! "), pause(200), line("4")});
  ASSERT_TRUE(r.exited) << r.err.substr(0, 500);
  EXPECT_EQ(r.status, 0);
  const std::string message = "ERROR: no mem for request alloc\n";
  ASSERT_GE(r.err.size(), message.size());
  size_t lines = 0;
  for (size_t at = 0; at < r.err.size(); at += message.size(), ++lines)
    ASSERT_EQ(r.err.compare(at, message.size(), message), 0) << r.err.substr(at, 200);
  EXPECT_GE(lines, 1u);
  const std::string report = state.text();
  EXPECT_EQ(report_value(report, "accelerator runs"), "0") << report;
  expect_board_released(report);
}

TEST(FaultScenarios, DmaErrorBitsAtShutdown_AreCleared_AndTheExitIsClean) {
  TempFile state("state");
  const SessionResult r = run_launcher(
      {"--fault=vdma-error-bits", "--state-report=" + state.path},
      {wait_for(kMenu), line("2"), wait_for("implementation running ! "), pause(200), line("4")});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  const std::string tail = "You entered: 4\nClearing DMA errors...\r\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.err, "");
  expect_board_released(state.text());
}

// A memory fault in any mode: the runtime's handler says so and ends the process with
// 255 through the stop hook.
TEST(FaultScenarios, MemoryFaultSignals_EndWith255AndTheRuntimeCloses) {
  for (int sig : {SIGSEGV, SIGBUS}) {
    for (const char* mode : {"0", "2"}) {
      TempFile state("state");
      const SessionResult r =
          run_launcher({"--state-report=" + state.path},
                       {wait_for(kMenu), line(mode), pause(300), send_signal(sig), pause(2000)});
      ASSERT_TRUE(r.exited) << sig << " in mode " << mode;
      EXPECT_EQ(r.status, 255) << sig << " in mode " << mode;
      EXPECT_EQ(r.err, kIllegalAccess) << sig << " in mode " << mode;
      expect_board_released(state.text());
    }
  }
}

}  // namespace
