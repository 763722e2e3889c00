// The program's getFPS reports, read from its standard output as it comes:
//   OCV_PERFS with last 64 samples:
//   Mean time : 2.345678e-02 [s]
//   Mean freq : 4.263157e+01 [Hz]
// (HW_PERFS for the accelerated mode). Each whole report becomes one JSON object
// {"mode":"sw"|"hw","samples":N,"mean_time":s,"mean_freq":hz,"text":the three lines};
// a number the program printed as inf or nan is null.
#pragma once

#include <optional>
#include <string>

namespace live_view {

class FpsReportReader {
 public:
  // Takes the next piece of standard output; returns the report it completes, if any
  // (a piece holding more than one report yields the last).
  std::optional<std::string> feed(const std::string& text);

 private:
  std::optional<std::string> line(const std::string& text);

  std::string partial_;  // the line so far
  std::string mode_;     // the report being read, or empty
  int samples_ = 0;
  std::string lines_;
  std::string mean_time_;  // the number's text
  int seen_ = 0;           // lines of the report seen
};

}  // namespace live_view
