/*
 * Recognises the three-line performance reports in the program's standard output and turns each
 * into a JSON string. feed() cuts the incoming text into lines of at most 256 characters and hands
 * each finished line to line(). line() steps through a report: a header starts it, a "Mean time"
 * line must come second and a "Mean freq" line third, and any other line abandons it. The numbers
 * stay as text until the report is whole.
 */
#include "fps_report.h"

#include <cmath>
#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

namespace live_view {

namespace {

const std::regex& header() {
  static const std::regex pattern(R"(^(OCV|HW)_PERFS with last (\d+) samples:$)");
  return pattern;
}

const std::regex& value_line() {
  static const std::regex pattern(R"(^Mean (time|freq) : (\S+) \[(s|Hz)\]$)");
  return pattern;
}

nlohmann::json number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Anything but a whole, finite number, such as "inf", "nan" or "1.5x", becomes JSON null rather
  // than a value.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return nullptr;
  return value;
}

}  // namespace

std::optional<std::string> FpsReportReader::feed(const std::string& text) {
  std::optional<std::string> result;
  for (const char c : text) {
    if (c != '\n') {
      if (partial_.size() < 256) partial_ += c;  // no report line is longer
      continue;
    }
    // A CRLF line ending loses its carriage return, so the anchored patterns still match.
    if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
    if (auto report = line(partial_)) result = std::move(report);
    partial_.clear();
  }
  return result;
}

std::optional<std::string> FpsReportReader::line(const std::string& text) {
  std::smatch match;
  if (std::regex_match(text, match, header())) {
    mode_ = match[1] == "OCV" ? "sw" : "hw";
    samples_ = std::atoi(match[2].str().c_str());
    lines_ = text + "\n";
    seen_ = 1;
    return std::nullopt;
  }
  // Lines before any header, or after a report was finished or abandoned, are ignored until the
  // next header.
  if (mode_.empty()) return std::nullopt;
  const bool expected = std::regex_match(text, match, value_line()) &&
                        match[1] == (seen_ == 1 ? "time" : "freq") &&
                        match[3] == (seen_ == 1 ? "s" : "Hz");
  if (!expected) {
    mode_.clear();  // not a report after all
    return std::nullopt;
  }
  lines_ += text + "\n";
  if (seen_++ == 1) {
    mean_time_ = match[2];
    return std::nullopt;
  }
  nlohmann::json report{{"mode", mode_},
                        {"samples", samples_},
                        {"mean_time", number(mean_time_)},
                        {"mean_freq", number(match[2])},
                        {"text", lines_}};
  mode_.clear();
  return report.dump();
}

}  // namespace live_view
