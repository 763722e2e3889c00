#include "launcher_run.h"

namespace fctest {

void expect_board_clean(const std::string& report, const std::string& what) {
  EXPECT_EQ(report_value(report, "marker"), "absent") << what << "\n" << report;
  EXPECT_EQ(report_value(report, "registered devices"), "none") << what;
  EXPECT_EQ(report_value(report, "driver buffers"), "0") << what;
  EXPECT_EQ(report_value(report, "driver reset requests"), "1") << what;
  EXPECT_EQ(report_value(report, "mappings"), "1") << what;
  EXPECT_EQ(report_value(report, "open board files"), "1") << what;
}

}  // namespace fctest
