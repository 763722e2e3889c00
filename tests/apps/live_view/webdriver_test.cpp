// The browser client on a page the test serves itself: each thing the live-view tests
// ask of the browser, and that the browser's processes go with the client.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <opencv2/imgcodecs.hpp>

#include "live_view_skip.h"
#include "support/wait_until.h"
#include "webdriver.h"

namespace {

// The canvas is filled solid green. Each click bumps window.clicks and writes "clicked N" into
// #out, so two clicks show "clicked 2".
const char kPage[] = R"html(<!doctype html>
<html><body style="margin:0">
<canvas id="paint" width="200" height="100"></canvas>
<p id="out">waiting</p>
<button id="go" onclick="document.querySelector('#out').textContent = 'clicked ' + (++window.clicks)">go</button>
<script>
window.clicks = 0;
const g = document.querySelector('#paint').getContext('2d');
g.fillStyle = 'rgb(0,255,0)';
g.fillRect(0, 0, 200, 100);
</script>
</body></html>)html";

class Page {
 public:
  Page() {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kPage, "text/html");
    });
    // Binds a free loopback port and serves on a thread. The constructor waits until the server
    // runs, so url() works right away.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    fctest::wait_until([this] { return server_.is_running(); }, std::chrono::seconds(10));
  }
  // stop() makes listen_after_bind return, so the join ends.
  ~Page() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Processes of the group that have not ended (the ended ones the system's first process
// may not have collected yet).
int living_in_group(pid_t group) {
  // Scans each /proc entry's stat and counts the processes whose group matches and whose state is
  // not zombie. Entries without a readable stat are skipped.
  int living = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid pgrp ...: the name may hold spaces, the ")" ends it.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0, process_group = 0;
    rest >> state >> parent >> process_group;
    if (process_group == group && state != 'Z') ++living;
  }
  return living;
}

TEST(Browser, DrivesAPage_AndItsProcessesGoWithIt) {
  if (const std::string why = fctest::live_view_skip_reason(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(fctest::browser_missing(), "");
  Page page;
  pid_t driver = -1;
  {
    fctest::Browser browser;
    ASSERT_TRUE(browser.ok()) << browser.error();
    // The driver's pid is also its process group id, because start_driver makes it a group leader.
    driver = browser.driver_process();
    ASSERT_TRUE(browser.navigate(page.url())) << browser.error();
    EXPECT_EQ(browser.text("#out"), "waiting");
    EXPECT_EQ(browser.find("#nothing-here"), "");
    ASSERT_TRUE(browser.click("#go")) << browser.error();
    ASSERT_TRUE(browser.click("#go")) << browser.error();
    EXPECT_EQ(browser.wait_for_text("#out", "clicked 2"), "clicked 2");
    // The arguments array [6, 7] becomes arguments[0] and arguments[1], so the script returns 42.
    EXPECT_EQ(browser.execute("return arguments[0] * arguments[1];", {6, 7}), 42);
    const nlohmann::json pixel = browser.execute(
        "const d = document.querySelector('#paint').getContext('2d')"
        ".getImageData(10, 10, 1, 1).data; return [d[0], d[1], d[2]];");
    EXPECT_EQ(pixel, nlohmann::json({0, 255, 0}));
    // Reading an undefined name fails in the page, so execute returns null and error() carries
    // "javascript error".
    EXPECT_TRUE(browser.execute("return no_such_name;").is_null());
    EXPECT_NE(browser.error().find("javascript error"), std::string::npos) << browser.error();

    const std::string png = browser.screenshot_png();
    const cv::Mat shot = cv::imdecode(std::vector<uchar>(png.begin(), png.end()), cv::IMREAD_COLOR);
    ASSERT_FALSE(shot.empty()) << browser.error();
    EXPECT_GE(shot.cols, 200);
    // The body has no margin, so row 50, column 100 lies inside the 200x100 canvas. Pure green is
    // (0,255,0) in OpenCV's BGR order too.
    EXPECT_EQ(shot.at<cv::Vec3b>(50, 100), cv::Vec3b(0, 255, 0));  // blue, green, red
  }
  ASSERT_GT(driver, 0);
  // The browser's destructor has run, so nothing of the driver's group, Chromium included, should
  // still be alive.
  EXPECT_EQ(living_in_group(driver), 0);
}

}  // namespace
