// A long run of each processing mode on a looped video: the program's memory stays
// flat and nothing leaks (the leak checker of the sanitizer builds runs at its exit).
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "launcher_run.h"
#include "support/process_memory.h"
#include "support/slow_build.h"

namespace {

using fctest::call;
using fctest::kMenu;
using fctest::line;
using fctest::report_value;
using fctest::resident_kib;
using fctest::run_launcher;
using fctest::SessionResult;
using fctest::TempFile;
using fctest::wait_for;
using fctest::without_quarantine;

// Slow builds (sanitizers, user-mode emulation) run fewer frames.
constexpr long kFrames = fctest::kSlowBuild ? 400 : 10000;

long count_in(const TempFile& counts, const char* name) {
  const std::string value = report_value(counts.text(), name);
  return value.empty() ? 0 : std::stol(value);
}

TEST(LongRun, TenThousandFramesPerMode_MemoryStaysFlat) {
  // A video where the build reads them; else a still picture, sent anew every frame.
  const std::string input =
      FASTCORNER_VIDEO_FILES ? fctest::sample("vtest.avi") : fctest::sample("building.jpg");
  TempFile counts("counts");
  TempFile state("state");
  without_quarantine();
  // Frames done in mode 1: the loop reads the timer twice a frame; in mode 2 the
  // accelerator runs once a frame.
  auto software = [&counts] { return count_in(counts, "timer readings") / 2; };
  auto hardware = [&counts] { return count_in(counts, "accelerator runs"); };
  long early[2] = {-1, -1};
  long late[2] = {-1, -1};
  const int limit_ms = 600000;
  auto sample_at = [](long* slot, auto frames, long at) {
    return [slot, frames, at](pid_t pid) {
      if (frames() < at) return false;
      *slot = resident_kib(pid);
      return true;
    };
  };
  const SessionResult r = run_launcher(
      {"--input=" + input, "--frame-counts=" + counts.path, "--state-report=" + state.path},
      {wait_for(kMenu), line("1"),
       // Early samples once the mode has settled: its buffers exist by then.
       call(sample_at(&early[0], software, kFrames / 10), limit_ms),
       call(sample_at(&late[0], software, kFrames), limit_ms), line("2"),
       call(sample_at(&early[1], hardware, kFrames / 10), limit_ms),
       call(sample_at(&late[1], hardware, kFrames), limit_ms), line("4")},
      std::chrono::milliseconds(limit_ms));
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string report = state.text();
  EXPECT_GE(std::stol(report_value(report, "timer readings")), 2 * kFrames) << report;
  EXPECT_GE(std::stol(report_value(report, "accelerator runs")), kFrames) << report;
  EXPECT_EQ(report_value(report, "driver buffers"), "0") << report;
  EXPECT_EQ(report_value(report, "mappings"), "1") << report;
  // A frame is 1.8 MB: a buffer kept per frame, or even a kilobyte per frame, would
  // show far beyond this margin.
  const long margin_kib = 4096;
  // Under user-mode emulation the resident memory is the emulator's: it keeps a page
  // descriptor for every guest address ever mapped, and a 32-bit C library maps each
  // frame-sized block of the OpenCV path afresh (a new address each time), so it grows
  // while the program's own memory does not. There the counts above are the check.
  if (fctest::kUnderEmulation) {
    std::printf(
        "resident memory not compared under emulation: mode 1 %ld -> %ld KiB, "
        "mode 2 %ld -> %ld KiB over %ld frames\n",
        early[0], late[0], early[1], late[1], kFrames);
    return;
  }
  for (int mode = 0; mode < 2; ++mode) {
    ASSERT_GT(early[mode], 0) << "mode " << mode + 1;
    ASSERT_GT(late[mode], 0) << "mode " << mode + 1;
    EXPECT_LT(late[mode] - early[mode], margin_kib)
        << "mode " << mode + 1 << ": " << early[mode] << " KiB then " << late[mode] << " KiB";
  }
  std::printf("resident memory: mode 1 %ld -> %ld KiB, mode 2 %ld -> %ld KiB over %ld frames\n",
              early[0], late[0], early[1], late[1], kFrames);
}

}  // namespace
