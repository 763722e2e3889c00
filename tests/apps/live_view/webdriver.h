// A small WebDriver client for tests: headless Chromium driven through chromedriver.
// The driver runs in its own process group, which goes (browser and all) with the
// value, whatever the test did.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "json.h"

namespace httplib {
class Client;
}

namespace fctest {

// Why the browser cannot run here, or "" when chromium and its driver are installed.
std::string browser_missing();

class Browser {
 public:
  // Starts chromedriver on a free port and opens a session with a fresh profile; ok()
  // tells whether it worked, error() why not.
  Browser();
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  bool ok() const { return !session_.empty(); }
  const std::string& error() const { return error_; }
  // The driver's process (and process group) id, -1 when it is not running.
  pid_t driver_process() const { return driver_; }

  bool navigate(const std::string& url);
  // The element's id for the WebDriver protocol, or "" when no element matches.
  std::string find(const std::string& css);
  bool click(const std::string& css);
  // The element's rendered text, or "" when there is none.
  std::string text(const std::string& css);
  // Runs script as a function body (arguments in `arguments`); its return value, or
  // null when it failed (error() tells).
  nlohmann::json execute(const std::string& script,
                         const nlohmann::json& args = nlohmann::json::array());
  // The page as a PNG file's bytes; empty when it failed.
  std::string screenshot_png();

  // Polls the element's text until it contains what (at most limit); the last text.
  std::string wait_for_text(const std::string& css, const std::string& what,
                            std::chrono::milliseconds limit = std::chrono::seconds(15));

 private:
  nlohmann::json command(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr);
  void start_driver();
  void stop_driver();

  pid_t driver_ = -1;
  int port_ = 0;
  std::string profile_;
  std::string session_;
  std::string error_;
  std::unique_ptr<httplib::Client> http_;
};

}  // namespace fctest
