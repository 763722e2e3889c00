// A person's session on the live view, in headless Chromium: the page shows the
// monitor live, its buttons drive the menu, its console and table follow the program,
// and it says when the board stopped.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "live_program.h"
#include "live_view_skip.h"
#include "support/test_data.h"
#include "support/wait_until.h"
#include "webdriver.h"

namespace {

using fctest::Browser;
using fctest::LiveProgram;

// What #monitor shows now, drawn into a canvas: its size, a hash of its pixels and the
// number of pixels that are clearly the overlay's green (JPEG moves them a little off
// pure green).
const char kSampleMonitor[] = R"js(
const img = document.querySelector('#monitor');
if (!img || !img.naturalWidth) return null;
const canvas = document.createElement('canvas');
canvas.width = img.naturalWidth;
canvas.height = img.naturalHeight;
const g = canvas.getContext('2d');
g.drawImage(img, 0, 0);
const d = g.getImageData(0, 0, canvas.width, canvas.height).data;
let hash = 0, green = 0;
for (let i = 0; i < d.length; i += 4) {
  hash = (Math.imul(hash, 31) + d[i] + 3 * d[i + 1] + 7 * d[i + 2]) | 0;
  if (d[i + 1] > 200 && d[i] < 70 && d[i + 2] < 70) ++green;
}
return {width: canvas.width, height: canvas.height, hash: hash, green: green};
)js";

struct Sample {
  int width = 0;
  int height = 0;
  long hash = 0;
  long green = 0;
};

Sample sample_monitor(Browser& browser) {
  const nlohmann::json value = browser.execute(kSampleMonitor);
  Sample sample;
  if (!value.is_object()) return sample;
  sample.width = value["width"];
  sample.height = value["height"];
  sample.hash = value["hash"];
  sample.green = value["green"];
  return sample;
}

// The mean time a getFPS report of the program printed, as printed ("" when none).
std::string printed_mean_time(const std::string& out, const std::string& name) {
  const std::regex report(name + " with last \\d+ samples:\nMean time : (\\S+) \\[s\\]\n");
  std::smatch match;
  return std::regex_search(out, match, report) ? match[1].str() : "";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    lines.push_back(line);
  }
  return lines;
}

// Whether every line of part appears in whole, in the same order.
bool in_order(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto at = whole.begin();
  for (const std::string& line : part) {
    at = std::find(at, whole.end(), line);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

// Keeps a screenshot of the page in the build tree; its path.
std::string keep_screenshot(Browser& browser, const std::string& name) {
  const std::string png = browser.screenshot_png();
  const std::string folder = fctest::binary("artefacts");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << png;
  std::printf("screenshot: %s\n", path.c_str());
  return png.empty() ? "" : path;
}

TEST(LiveViewBrowser, ClicksDriveTheBoard_PageFollowsIt) {
  if (const std::string why = fctest::live_view_skip_reason(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(fctest::browser_missing(), "");
  LiveProgram program({"--input", "pattern"});
  const int port = program.wait_for_port();
  ASSERT_GT(port, 0) << program.err();
  ASSERT_TRUE(program.wait_for_out("4 : quit\n")) << program.out();
  Browser browser;
  ASSERT_TRUE(browser.ok()) << browser.error();
  ASSERT_TRUE(browser.navigate(program.origin() + "/")) << browser.error();

  // The monitor is live: its picture changes by itself.
  EXPECT_NE(browser.wait_for_text("#monitor-status", "1280x720"), "");
  Sample first;
  ASSERT_TRUE(fctest::wait_until([&] { return (first = sample_monitor(browser)).width > 0; }))
      << browser.error();
  EXPECT_EQ(first.width, 1280);
  EXPECT_EQ(first.height, 720);
  EXPECT_TRUE(fctest::wait_until([&] { return sample_monitor(browser).hash != first.hash; },
                                 std::chrono::seconds(10)));
  EXPECT_EQ(browser.text("#board-state"), "running");
  // Beside it, the input, smaller; and the monitor's frame can be saved losslessly.
  EXPECT_TRUE(fctest::wait_until(
      [&] {
        const nlohmann::json width =
            browser.execute("return document.querySelector('#input').naturalWidth;");
        return width.is_number() && width.get<int>() > 0;
      },
      std::chrono::seconds(10)));
  const nlohmann::json save = browser.execute("return document.querySelector('#save-frame').href;");
  EXPECT_EQ(save, program.origin() + "/frame/monitor.png") << browser.error();

  // 2: the accelerated mode, announced in the console, its marks on the monitor.
  ASSERT_TRUE(browser.click("#menu-2")) << browser.error();
  const std::string running = "cv hardware implementation running ! ";
  EXPECT_NE(browser.wait_for_text("#console", running).find(running), std::string::npos);
  EXPECT_TRUE(program.wait_for_out("You entered: 2\n")) << program.out();
  Sample marked;
  EXPECT_TRUE(fctest::wait_until(
      [&] { return (marked = sample_monitor(browser)).green > first.green + 200; },
      std::chrono::seconds(10)))
      << "green pixels: " << first.green << " in pass-through, " << marked.green << " in mode 2";

  // 3: the accelerated mode's report, as the board printed it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(browser.click("#menu-3")) << browser.error();
  ASSERT_TRUE(program.wait_for_out("HW_PERFS")) << program.out();
  ASSERT_TRUE(program.wait_for_out("[Hz]\n")) << program.out();
  const std::string hardware = printed_mean_time(program.out(), "HW_PERFS");
  ASSERT_NE(hardware, "") << program.out();
  EXPECT_NE(browser.wait_for_text("#report-hw", hardware).find(hardware), std::string::npos);
  EXPECT_EQ(browser.text("#speedup"), "");

  // 1 then 3: the software report and the speed-up of the accelerated mode over it.
  ASSERT_TRUE(browser.click("#menu-1")) << browser.error();
  ASSERT_TRUE(program.wait_for_out("ocv software implementation running ! \n")) << program.out();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(browser.click("#menu-3")) << browser.error();
  ASSERT_TRUE(program.wait_for_out("OCV_PERFS")) << program.out();
  ASSERT_TRUE(
      fctest::wait_until([&] { return printed_mean_time(program.out(), "OCV_PERFS") != ""; },
                         std::chrono::seconds(10)));
  const std::string software = printed_mean_time(program.out(), "OCV_PERFS");
  EXPECT_NE(browser.wait_for_text("#report-sw", software).find(software), std::string::npos);
  EXPECT_NE(browser.wait_for_text("#report-hw", hardware).find(hardware), std::string::npos);
  const std::string speedup = browser.wait_for_text("#speedup", "x");
  const double expected = std::stod(software) / std::stod(hardware);
  double shown = 0;
  EXPECT_EQ(std::sscanf(speedup.c_str(), "%lf", &shown), 1) << speedup;
  EXPECT_NEAR(shown, expected, 0.05 * expected + 0.1) << speedup;

  // Back to 2 for the picture of the page in use.
  ASSERT_TRUE(browser.click("#menu-2")) << browser.error();
  EXPECT_TRUE(fctest::wait_until([&] { return sample_monitor(browser).green > first.green + 200; },
                                 std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_NE(keep_screenshot(browser, "live-view-running.png"), "");

  // 4: the program ends with status 0 and the page says the board stopped.
  ASSERT_TRUE(browser.click("#menu-4")) << browser.error();
  const std::optional<int> status = program.wait_exit();
  ASSERT_TRUE(status.has_value()) << program.err();
  EXPECT_EQ(*status, 0) << program.err();
  EXPECT_EQ(browser.wait_for_text("#board-state", "stopped"), "stopped");
  EXPECT_NE(browser.wait_for_text("body", "board stopped").find("board stopped"),
            std::string::npos);
  EXPECT_EQ(sample_monitor(browser).width, 1280) << "the last frame stays on the page";

  // The console holds what the terminal got, in order, up to the last echo.
  const nlohmann::json console =
      browser.execute("return document.querySelector('#console').textContent;");
  ASSERT_TRUE(console.is_string()) << browser.error();
  EXPECT_TRUE(in_order(lines_of(program.out()), lines_of(console.get<std::string>())))
      << "terminal:\n"
      << program.out() << "\npage:\n"
      << console.get<std::string>();
  EXPECT_NE(console.get<std::string>().find("You entered: 4"), std::string::npos);
  EXPECT_NE(keep_screenshot(browser, "live-view.png"), "");
}

}  // namespace
