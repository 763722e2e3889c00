/*
 * Implements the launcher helpers: a run of the emulator binary with --sleep-scale=0 put ahead of
 * the caller's options, and the checks that a state report shows an orderly end.
 */
#include "launcher_run.h"

namespace fctest {

SessionResult run_launcher(const std::vector<std::string>& args, const std::vector<Step>& script,
                           std::chrono::milliseconds limit) {
  std::vector<std::string> all = {"--sleep-scale=0"};
  all.insert(all.end(), args.begin(), args.end());
  return run_session(binary("fastcorner-emu"), all, script, limit);
}

void expect_board_clean(const std::string& report, const std::string& what) {
  // Only the marker check prints the whole report; the other checks name just the run.
  EXPECT_EQ(report_value(report, "marker"), "absent") << what << "\n" << report;
  EXPECT_EQ(report_value(report, "registered devices"), "none") << what;
  EXPECT_EQ(report_value(report, "driver buffers"), "0") << what;
  EXPECT_EQ(report_value(report, "driver reset requests"), "1") << what;
  EXPECT_EQ(report_value(report, "mappings"), "1") << what;
  EXPECT_EQ(report_value(report, "open board files"), "1") << what;
}

}  // namespace fctest
