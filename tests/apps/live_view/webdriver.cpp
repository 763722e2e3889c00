/*
 * Drives headless Chromium for tests by starting chromedriver on a loopback port and speaking the
 * WebDriver JSON protocol to it over HTTP. The constructor makes a per-process temporary folder
 * and starts the driver, polling its status until it is ready. It then opens a session, and a
 * non-empty session_ is what ok() reports. Each public action goes through command(), which resets
 * error_ and returns the reply's value or null. The destructor deletes the session, kills the
 * driver's whole process group and removes the folder with the profile and driver log.
 */
#include "webdriver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <httplib.h>

#include "support/test_data.h"

namespace fctest {
namespace {

using Clock = std::chrono::steady_clock;

// Fixed install paths; browser_missing() checks that both are executable before a test builds a
// Browser.
const char kDriver[] = "/usr/bin/chromedriver";
const char kChromium[] = "/usr/bin/chromium";

// A port nobody listens on now: the kernel's choice for a socket bound to port 0.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // Binding to port 0 on loopback makes the kernel pick a port, and getsockname reads it back; any
  // failure yields 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// Collects 6 bits per base64 digit and emits a byte whenever 8 or more are pending. For example,
// "TWE=": T and W give 12 bits, so one byte is emitted and 4 bits remain. "a" brings that to 10
// bits, so a second byte is emitted and 2 bits remain. "=" is skipped, so the result is 2 bytes.
std::string base64_decode(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t digit = kDigits.find(c);
    if (digit == std::string::npos) continue;  // padding and line breaks
    // bits keeps shifting left; high bits that overflow fall off the unsigned value, and only the
    // low count+8 bits are ever read.
    bits = (bits << 6) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return bytes;
}

std::string last_lines(const std::string& text, size_t lines) {
  size_t at = text.size();
  while (lines-- > 0 && at > 0) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at);
}

}  // namespace

std::string browser_missing() {
  for (const char* program : {kDriver, kChromium})
    if (::access(program, X_OK) != 0) return std::string(program) + " is not installed";
  return "";
}

Browser::Browser() {
  std::error_code error;
  // The pid and the steady-clock tick count keep the folders of parallel test processes, and of
  // successive browsers in one process, apart.
  const auto folder = std::filesystem::temp_directory_path(error) /
                      ("fc-browser-" + std::to_string(::getpid()) + "-" +
                       std::to_string(Clock::now().time_since_epoch().count()));
  // The error_code overloads keep a failing temp directory or mkdir from throwing.
  std::filesystem::create_directories(folder / "profile", error);
  // profile_ is the parent folder: Chromium's profile is its "profile" subfolder, driver.log sits
  // beside it, and the destructor removes all of it.
  profile_ = folder.string();
  start_driver();
  // start_driver leaves driver_ at -1 with error_ set on failure; session_ then stays empty, so
  // ok() is false.
  if (driver_ < 0) return;
  const nlohmann::json arguments = {"--headless",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--disable-quic",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync",
                                    "--disable-dev-shm-usage",
                                    "--window-size=1400,1000",
                                    "--user-data-dir=" + profile_ + "/profile"};
  // New-session request with timeouts in milliseconds. An implicit wait of 0 makes find() report a
  // missing element at once.
  const nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          {"timeouts", {{"script", 10000}, {"pageLoad", 30000}, {"implicit", 0}}},
          {"goog:chromeOptions", {{"binary", kChromium}, {"args", arguments}}}}}}}};
  // On any failure command() returns null and sets error_, leaving session_ empty.
  const nlohmann::json value = command("POST", "/session", capabilities);
  if (value.is_object() && value.contains("sessionId"))
    session_ = value["sessionId"].get<std::string>();
}

Browser::~Browser() {
  if (!session_.empty()) {
    // Shortens the 60 s read timeout set in start_driver.
    http_->set_read_timeout(10, 0);  // a browser that hangs is killed below anyway
    command("DELETE", "/session/" + session_);
  }
  session_.clear();
  stop_driver();
  std::error_code error;
  std::filesystem::remove_all(profile_, error);
}

// Forks and execs chromedriver with its output in driver.log. It then polls GET /status every 50
// ms for up to 20 s until value.ready is true, and gives up early if the child has already exited.
void Browser::start_driver() {
  port_ = free_port();
  const std::string log = profile_ + "/driver.log";
  const std::string port_option = "--port=" + std::to_string(port_);
  char* const argv[] = {const_cast<char*>(kDriver), const_cast<char*>(port_option.c_str()),
                        nullptr};
  // Taken before the fork so the child can tell whether its parent is still this process.
  const pid_t parent = ::getpid();
  driver_ = ::fork();
  if (driver_ == 0) {
    // A group of its own, so that the browser it starts goes with it.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal only covers a parent that dies after prctl; if the parent died earlier, the
    // child has been reparented and quits here.
    if (::getppid() != parent) ::_exit(127);
    const int null = ::open("/dev/null", O_RDONLY);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(kDriver, argv);
    ::_exit(127);
  }
  if (driver_ < 0) {
    error_ = "cannot start " + std::string(kDriver);
    return;
  }
  ::setpgid(driver_, driver_);
  // The client targets the port passed to the driver, and every later command() goes through it.
  http_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  // A 2 s connection timeout keeps each failed /status probe short within the 20 s loop.
  http_->set_connection_timeout(2, 0);
  http_->set_read_timeout(60, 0);
  http_->set_write_timeout(10, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    // There is no reply until the driver is listening; the loop simply retries.
    if (auto reply = http_->Get("/status"); reply && reply->status == 200) {
      const auto status = nlohmann::json::parse(reply->body, nullptr, false);
      if (status.is_object() && status["value"].value("ready", false)) return;
    }
    int status = 0;
    // Once the child is reaped, driver_ is -1, so stop_driver neither signals nor waits for that
    // pid again.
    if (::waitpid(driver_, &status, WNOHANG) == driver_) {
      driver_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached on timeout or driver exit. The log tail begins with a newline, so it starts on its own
  // line after the colon.
  error_ = "chromedriver did not come up:" + last_lines(read_file(log), 10);
  stop_driver();
}

// SIGTERM goes to the whole group through the negative pid. The loop then waits up to 3 s, polling
// every 20 ms, before SIGKILL and a blocking wait reap the driver.
void Browser::stop_driver() {
  if (driver_ > 0) {
    ::kill(-driver_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int status = 0;
    // waitpid returns 0 while the driver runs, and the pid or -1 once it is gone.
    while (::waitpid(driver_, &status, WNOHANG) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Whatever of the group is left, the browser's processes included.
    ::kill(-driver_, SIGKILL);
    ::waitpid(driver_, &status, 0);
  }
  driver_ = -1;
}

// Sends one request and unwraps the WebDriver envelope. It returns "value" on HTTP 200. Otherwise
// it returns null, with error_ naming a transport failure, a body without "value", or the
// WebDriver error and message. Since error_ is cleared first, callers test error_.empty() straight
// after.
nlohmann::json Browser::command(const std::string& method, const std::string& path,
                                const nlohmann::json& body) {
  error_.clear();
  if (!http_) {
    error_ = "no driver";
    return nullptr;
  }
  // POSTs without a body, such as click, still send an empty JSON object.
  const std::string payload = body.is_null() ? "{}" : body.dump();
  // Any method other than GET or DELETE is sent as a POST.
  httplib::Result reply = method == "GET"      ? http_->Get(path)
                          : method == "DELETE" ? http_->Delete(path)
                                               : http_->Post(path, payload, "application/json");
  if (!reply) {
    error_ = method + " " + path + ": " + httplib::to_string(reply.error());
    return nullptr;
  }
  // Parsing without exceptions yields a discarded value for bad JSON; that value is not an object,
  // so it takes the error branch.
  nlohmann::json answer = nlohmann::json::parse(reply->body, nullptr, false);
  if (!answer.is_object() || !answer.contains("value")) {
    error_ = method + " " + path + ": HTTP " + std::to_string(reply->status) + " " + reply->body;
    return nullptr;
  }
  nlohmann::json value = answer["value"];
  // For example, a script error comes back non-200 with value {"error":"javascript
  // error","message":...}. That sets error_ to "POST /session/.../execute/sync: javascript error:
  // ...".
  if (reply->status != 200) {
    error_ = method + " " + path + ": " +
             (value.is_object() ? value.value("error", "") + ": " + value.value("message", "")
                                : reply->body);
    return nullptr;
  }
  return value;
}

bool Browser::navigate(const std::string& url) {
  if (!ok()) return false;
  command("POST", "/session/" + session_ + "/url", {{"url", url}});
  return error_.empty();
}

// The returned element reference is an object whose first member holds the id. No match gives a
// non-200 reply, hence null, hence "".
std::string Browser::find(const std::string& css) {
  if (!ok()) return "";
  const nlohmann::json value = command("POST", "/session/" + session_ + "/element",
                                       {{"using", "css selector"}, {"value", css}});
  if (!value.is_object() || value.empty()) return "";
  return value.begin().value().get<std::string>();
}

// find() already checks ok(), so session_ is set by the time the click is sent.
bool Browser::click(const std::string& css) {
  const std::string element = find(css);
  if (element.empty()) return false;
  command("POST", "/session/" + session_ + "/element/" + element + "/click");
  return error_.empty();
}

std::string Browser::text(const std::string& css) {
  const std::string element = find(css);
  if (element.empty()) return "";
  const nlohmann::json value =
      command("GET", "/session/" + session_ + "/element/" + element + "/text");
  return value.is_string() ? value.get<std::string>() : "";
}

nlohmann::json Browser::execute(const std::string& script, const nlohmann::json& args) {
  if (!ok()) return nullptr;
  return command("POST", "/session/" + session_ + "/execute/sync",
                 {{"script", script}, {"args", args}});
}

std::string Browser::screenshot_png() {
  if (!ok()) return "";
  const nlohmann::json value = command("GET", "/session/" + session_ + "/screenshot");
  // The screenshot arrives as a base64 string and is decoded into raw PNG bytes.
  return value.is_string() ? base64_decode(value.get<std::string>()) : "";
}

// Reads once at the start, then every 100 ms until the text contains what or the deadline passes.
// On timeout the last text read is returned, which may lack what.
std::string Browser::wait_for_text(const std::string& css, const std::string& what,
                                   std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string last = text(css);
  while (last.find(what) == std::string::npos && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    last = text(css);
  }
  return last;
}

}  // namespace fctest
