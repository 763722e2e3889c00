/*
 * Tests the reader that picks performance reports out of console text fed to it in pieces. feed
 * returns JSON text once a header line, a mean time line and a mean frequency line have all
 * arrived in that order; the JSON holds mode, samples, the two means and the report's own text.
 * The tests check a report split at any point, CRLF line ends with inf, broken or misordered
 * reports, and a new header that restarts the reader.
 */
#include "live_view/fps_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using live_view::FpsReportReader;

const char kSoftware[] =
    "OCV_PERFS with last 64 samples:\nMean time : 2.345678e-02 [s]\nMean freq : 4.263157e+01 "
    "[Hz]\n";

// For every cut, exactly one of the two feeds returns the report, and the menu lines on either
// side are ignored; "text" is exactly the three report lines.
TEST(FpsReport, ReadsAWholeReportSplitAnywhere) {
  const std::string text = std::string("You entered: 3\n") + kSoftware + "Running choices :\n";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    FpsReportReader reader;
    auto first = reader.feed(text.substr(0, cut));
    auto second = reader.feed(text.substr(cut));
    ASSERT_NE(first.has_value(), second.has_value()) << "cut at " << cut;
    const auto report = nlohmann::json::parse(first ? *first : *second);
    EXPECT_EQ(report["mode"], "sw");
    EXPECT_EQ(report["samples"], 64);
    EXPECT_DOUBLE_EQ(report["mean_time"].get<double>(), 2.345678e-02);
    EXPECT_DOUBLE_EQ(report["mean_freq"].get<double>(), 4.263157e+01);
    EXPECT_EQ(report["text"], kSoftware);
  }
}

// A frequency of "inf" becomes JSON null, and the HW_PERFS header gives mode "hw".
TEST(FpsReport, AcceleratedModeWithCarriageReturnsAndNoSamplesYet) {
  FpsReportReader reader;
  auto text = reader.feed(
      "HW_PERFS with last 0 samples:\r\nMean time : 0.000000e+00 [s]\r\nMean freq : inf [Hz]\r\n");
  ASSERT_TRUE(text.has_value());
  const auto report = nlohmann::json::parse(*text);
  EXPECT_EQ(report["mode"], "hw");
  EXPECT_EQ(report["samples"], 0);
  EXPECT_DOUBLE_EQ(report["mean_time"].get<double>(), 0.0);
  EXPECT_TRUE(report["mean_freq"].is_null());
}

// The broken cases are: the mean lines swapped, an unrelated line before them, no header, no
// frequency line, and a space before the header.
TEST(FpsReport, BrokenReportsAreNone) {
  const char* broken[] = {
      "OCV_PERFS with last 64 samples:\nMean freq : 4.2e+01 [Hz]\nMean time : 2.3e-02 [s]\n",
      "OCV_PERFS with last 64 samples:\nsomething else\nMean freq : 4.2e+01 [Hz]\n",
      "Mean time : 2.3e-02 [s]\nMean freq : 4.2e+01 [Hz]\n",
      "OCV_PERFS with last 64 samples:\nMean time : 2.3e-02 [s]\n",
      " OCV_PERFS with last 64 samples:\nMean time : 2.3e-02 [s]\nMean freq : 4.2e+01 [Hz]\n",
  };
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    FpsReportReader reader;
    EXPECT_FALSE(reader.feed(text).has_value());
  }
}

// The unfinished HW report is dropped when the software header arrives; only the later report is
// returned.
TEST(FpsReport, ANewHeaderRestartsAndTheLaterReportCounts) {
  FpsReportReader reader;
  EXPECT_FALSE(reader.feed("HW_PERFS with last 3 samples:\nMean time : 1e-03 [s]\n").has_value());
  auto text = reader.feed(kSoftware);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(nlohmann::json::parse(*text)["mode"], "sw");
}

}  // namespace
