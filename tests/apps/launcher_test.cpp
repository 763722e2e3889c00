// Scripted sessions of the demonstrator on the emulated board, as a person runs it.
#include <signal.h>

#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "session.h"
#include "support/test_data.h"

namespace {

using fctest::read_file;

using fctest::close_input;
using fctest::line;
using fctest::pause;
using fctest::send_signal;
using fctest::SessionResult;
using fctest::Step;
using fctest::wait_for;

// The menu exactly as the program prints it; the line for choice 2 has two non-ASCII bytes after
// its colon where the other lines have a space, and the expected text must keep them.
const std::string kMenu =
    "Running choices :\n0 : pass through\n1 : OpenCV\n2 :\xC2\xA0HW accelerated CV\n"
    "3 : getFPS\n4 : quit\n";

// Standard output from start-up to the menu thread, in order, with every virtual address already
// replaced by V as masked() does; the mixed newline and carriage-return endings are part of what
// is compared.
const std::string kBringUp =
    "Check with printMap :\n"
    "physAddr : 0x41210000 virtAddr : V sizeByte : 65536\n"
    "physAddr : 0x43000000 virtAddr : V sizeByte : 65536\n"
    "physAddr : 0x43c00000 virtAddr : V sizeByte : 65536\n"
    "physAddr : 0x43c10000 virtAddr : V sizeByte : 65536\n"
    "Display init ok\n"
    "display start entered\n\r"
    "DEBUG :Time to init capture (HDMI input) and get timings\n"
    "Video Init started\n\r"
    "Video init : OK\n\r"
    "Starting VDMA for Video capture\n\r"
    "main() : creating thread for menu selection, \n";

// CPU addresses differ from run to run.
std::string masked(const std::string& out) {
  // Static so the pattern is compiled once; every lowercase hexadecimal address after "virtAddr :
  // 0x" becomes V, the form kBringUp expects, while physical addresses stay as printed.
  static const std::regex kVirt("virtAddr : 0x[0-9a-f]+");
  return std::regex_replace(out, kVirt, "virtAddr : V");
}

// Adds the process id so test binaries run in parallel do not share a file; the caller removes
// what it creates.
std::string temp_path(const std::string& name) {
  return testing::TempDir() + "/" + name + "-" + std::to_string(::getpid());
}

// Takes the options by value so --sleep-scale=0 can go in front; uses run_session's own default
// time limit.
SessionResult run(std::vector<std::string> args, const std::vector<Step>& script) {
  args.insert(args.begin(), "--sleep-scale=0");
  return fctest::run_session(fctest::binary("fastcorner-emu"), args, script);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search restarts one past each hit, so overlapping hits count: "aa" in "aaa" gives 2; an
  // empty `what` gives text.size() + 1.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// samples stays -1 when no report was found, so the checks for at least one sample fail instead of
// passing on zeros.
struct Report {
  int samples = -1;
  double mean = 0;
  double freq = 0;
};

Report parse_report(const std::string& out, const char* name) {
  Report r;
  // name goes into the pattern as it is, so it must hold no regex special characters; the report
  // must be exactly these three newline-ended lines.
  const std::regex pattern(std::string(name) +
                           " with last (\\d+) samples:\nMean time : (\\S+) \\[s\\]\n"
                           "Mean freq : (\\S+) \\[Hz\\]\n");
  std::smatch m;
  if (std::regex_search(out, m, pattern)) {
    r.samples = std::stoi(m[1]);
    r.mean = std::stod(m[2]);
    r.freq = std::stod(m[3]);
  }
  return r;
}

TEST(Launcher, BringUpThenQuit_MessagesInOrder) {
  // The whole standard output is compared, so any extra, missing or reordered message fails, and
  // nothing may reach standard error.
  const SessionResult r = run({}, {wait_for(kMenu), line("4")});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(masked(r.out), kBringUp + kMenu + "You entered: 4\n");
  EXPECT_EQ(r.err, "");
}

TEST(Launcher, EndOfInput_QuitsCleanly) {
  // Closing standard input at the menu ends the program with status 0 and without a "You entered"
  // line.
  const SessionResult r = run({}, {wait_for(kMenu), close_input()});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(masked(r.out), kBringUp + kMenu);
}

TEST(Launcher, InvalidChoices_AskAgain) {
  const SessionResult r =
      run({}, {wait_for(kMenu), line("5"), line("abc"), line(""), line("0"), line("4")});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  // Each rejected entry adds the menu it answered plus this line, without an echo; each accepted
  // one adds the menu plus its echo.
  const std::string invalid = kMenu + "Invalid number, please try again\n";
  EXPECT_EQ(masked(r.out), kBringUp + invalid + invalid + invalid + kMenu + "You entered: 0\n" +
                               kMenu + "You entered: 4\n");
}

TEST(Launcher, OpenCvMode_ReportsItsTimings) {
  const SessionResult r =
      run({}, {wait_for(kMenu), line("1"), wait_for("corners detected\n"), pause(700), line("3"),
               wait_for("Mean freq"), line("1"), pause(200), line("4")});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, "ocv software implementation running ! \n"), 1);
  EXPECT_EQ(count(r.out, "corners detected\n"), 1);
  const Report report = parse_report(r.out, "OCV_PERFS");
  EXPECT_GE(report.samples, 1);
  EXPECT_LE(report.samples, 64);
  EXPECT_GT(report.mean, 1e-4);
  EXPECT_LT(report.mean, 5.0);
  // freq must be the reciprocal of mean: a mean of 0.02 s must come with about 50 Hz.
  EXPECT_NEAR(report.freq * report.mean, 1.0, 1e-3);
  EXPECT_EQ(count(r.out, "HW_PERFS"), 0);
}

TEST(Launcher, HardwareMode_ReportsItsTimings) {
  const SessionResult r = run({}, {wait_for(kMenu), line("2"), wait_for("running ! \n"), pause(700),
                                   line("3"), wait_for("Mean freq"), line("4")});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, "cv hardware implementation running ! \n"), 1);
  const Report report = parse_report(r.out, "HW_PERFS");
  EXPECT_GE(report.samples, 1);
  EXPECT_LE(report.samples, 64);
  EXPECT_GT(report.mean, 1e-4);
  EXPECT_LT(report.mean, 5.0);
  EXPECT_EQ(r.err, "");
}

// Each change of mode is announced on its first frame, also a return to a mode that
// ran before; a 3 gives one report and the mode goes on.
TEST(Launcher, ModeChanges_EachAnnounced_OneReportPer3) {
  const SessionResult r =
      run({}, {wait_for(kMenu), line("1"), wait_for("corners detected\n"), line("2"),
               wait_for("cv hardware implementation running ! \n"), line("1"), pause(500),
               line("3"), wait_for("Mean freq"), pause(500), line("4")});
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.out, "ocv software implementation running ! \n"), 2);
  EXPECT_EQ(count(r.out, "corners detected\n"), 2);
  EXPECT_EQ(count(r.out, "cv hardware implementation running ! \n"), 1);
  EXPECT_EQ(count(r.out, "OCV_PERFS with last "), 1);
  EXPECT_EQ(count(r.out, "HW_PERFS"), 0);
  const size_t hardware = r.out.find("cv hardware implementation running ! \n");
  EXPECT_NE(r.out.find("ocv software implementation running ! \n", hardware), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(Launcher, GetFpsInPassThrough_PrintsNoReport) {
  // In pass-through, 3 is only echoed: no report and no other text before the next menu.
  const SessionResult r = run({}, {wait_for(kMenu), line("3"), pause(200), line("4")});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(masked(r.out), kBringUp + kMenu + "You entered: 3\n" + kMenu + "You entered: 4\n");
}

TEST(Launcher, StartUpWithoutAFrameAttribute_ExitsWithOne) {
  const std::string state = temp_path("state");
  // The empty script sends nothing, since start-up is expected to end on its own once the fault
  // fails it before the menu.
  const SessionResult r = run({"--fault=missing-sysfs-attribute=1", "--state-report=" + state}, {});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ERROR: could not open \"/fbpool\"...\n");
  // Only what the runtime itself keeps is left: the timer page and its /dev/mem.
  const std::string report = read_file(state);
  EXPECT_NE(report.find("marker: absent\n"), std::string::npos) << report;
  EXPECT_NE(report.find("registered devices: none\n"), std::string::npos) << report;
  std::remove(state.c_str());
}

TEST(Launcher, BringUpFailures_PrintTheirMessageAndCarryOn) {
  struct Case {
    const char* fault;
    const char* message;
  };
  // Each fault makes one bring-up step fail; its message, with its own line endings, is searched
  // anywhere in the output, and the program must still reach the menu and quit with 0.
  const Case cases[] = {
      {"refuse-mapping=0x43000000", "VDMA Configuration Initialization failed 1\r\n"},
      {"refuse-mapping=0x43c00000",
       "Display Ctrl initialization failed during demo initialization1\r\n"},
      {"vdma-stays-halted",
       "Start read transfer failed 9\r\nCouldn't start display during demo initialization1\r\n"},
      {"refuse-mapping=0x41210000",
       "Video Init started\n\rXGPIO video Init failed\n\r"
       "Video Ctrl initialization failed during demo initialization\r\n"},
  };
  for (const Case& c : cases) {
    const SessionResult r = run({std::string("--fault=") + c.fault}, {wait_for(kMenu), line("4")});
    ASSERT_TRUE(r.exited) << c.fault;
    EXPECT_EQ(r.status, 0) << c.fault;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.fault << "\n" << r.out;
    EXPECT_NE(r.out.find(kMenu + "You entered: 4\n"), std::string::npos) << c.fault;
  }
}

TEST(Launcher, Signals_EndWith255AndTheRuntimeCloses) {
  // Each signal gets its own run; the state file is removed at the end of each pass, so the same
  // path is reused clean.
  for (int sig : {SIGINT, SIGTERM}) {
    const std::string state = temp_path("state");
    const SessionResult r =
        run({"--state-report=" + state}, {wait_for(kMenu), line("2"), wait_for("running ! \n"),
                                          pause(300), send_signal(sig), pause(2000)});
    ASSERT_TRUE(r.exited) << sig;
    EXPECT_EQ(r.status, 255) << sig;
    EXPECT_EQ(r.err, "Application Terminated by User\n") << sig;
    const std::string report = read_file(state);
    EXPECT_NE(report.find("marker: absent\n"), std::string::npos) << report;
    EXPECT_NE(report.find("registered devices: none\n"), std::string::npos) << report;
    EXPECT_NE(report.find("driver reset requests: 1\n"), std::string::npos) << report;
    std::remove(state.c_str());
  }
}

TEST(Launcher, BadOptions_Status2AndNothingStarted) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--input=/no/such/file.png"},
       "fastcorner-emu: --input: /no/such/file.png: No such file or directory\n"},
      {{"--frobnicate"}, "fastcorner-emu: The following argument was not expected: --frobnicate\n"},
      {{"--fault=melted"}, "fastcorner-emu: --fault melted: unknown fault"},
  };
  for (const Case& c : cases) {
    const SessionResult r = fctest::run_session(fctest::binary("fastcorner-emu"), c.args, {});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind at position 0 checks that standard error starts with the expected text, so longer
    // messages, as for the unknown fault, still match.
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
  }
  const SessionResult help = fctest::run_session(fctest::binary("fastcorner-emu"), {"--help"}, {});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--input"), std::string::npos);
}

// A 1280 x 720 picture, so that the HDMI source and the frame tool use it unscaled.
std::string picture_of_frame_size() {
  const std::string path = temp_path("input") + ".png";
  // INTER_AREA resamples the sample to 1280 x 720; PNG keeps the pixels exactly, so the program
  // and the frame tool read the same ones.
  cv::Mat picture = cv::imread(fctest::sample("building.jpg"));
  cv::resize(picture, picture, cv::Size(1280, 720), 0, 0, cv::INTER_AREA);
  cv::imwrite(path, picture);
  return path;
}

// What the monitor showed at the end equals what the frame tool computes for the
// same picture: the whole path, capture to display, changes nothing on the way.
TEST(Launcher, Snapshots_ShowTheProcessedPicture) {
  const std::string input = picture_of_frame_size();
  struct Case {
    const char* mode;
    const char* path;
    const char* running;
  };
  const Case cases[] = {{"2", "fabric", "cv hardware implementation running ! \n"},
                        {"1", "opencv", "corners detected\n"}};
  for (const Case& c : cases) {
    const std::string folder = temp_path(std::string("snapshots-") + c.path);
    const SessionResult r =
        run({"--input=" + input, "--snapshot-dir=" + folder},
            {wait_for(kMenu), line(c.mode), wait_for(c.running), pause(1500), line("4")});
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0);
    const std::string expected_path = folder + "/expected.png";
    // The frame tool computes, from the same picture, what the monitor should show for this path.
    const SessionResult tool = fctest::run_session(fctest::binary("fastcorner-frame"),
                                                   {"--path", c.path, input, expected_path}, {});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const cv::Mat shown = cv::imread(folder + "/display.png");
    const cv::Mat expected = cv::imread(expected_path);
    ASSERT_FALSE(shown.empty()) << c.path;
    ASSERT_EQ(shown.size(), expected.size());
    // NORM_INF is the largest difference in any channel of any pixel, so 0 means the two pictures
    // are identical.
    EXPECT_EQ(cv::norm(shown, expected, cv::NORM_INF), 0.0) << c.path;
    const cv::Mat sent = cv::imread(folder + "/input.png");
    EXPECT_EQ(sent.size(), cv::Size(1280, 720)) << c.path;
  }
  std::remove(input.c_str());
}

}  // namespace
