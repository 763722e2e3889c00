// The live view as a server on loopback: only its fixed routes answer, no path reaches
// the file system, commands take only 0 to 4 from the page's own origin and host, every
// oversized or malformed request is refused, and nothing refused reaches the menu.
// Viewers are counted: the ninth of a stream is turned away, a stalled one never holds
// up the board, and the ones that leave give their places back.
#include <dirent.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_run.h"
#include "live_program.h"
#include "live_view_http.h"
#include "live_view_skip.h"
#include "raw_http.h"
#include "support/wait_until.h"

namespace {

using fctest::http_request;
using fctest::LiveProgram;
using fctest::raw_exchange;
using fctest::RawConnection;
using fctest::RawReply;

struct Refusal {
  const char* what;
  std::string request;
  int low;
  int high;
  bool may_close = false;  // no answer at all (the connection closed) is a refusal too
};

std::string repeat(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::vector<Refusal> refusals(int port) {
  const std::string own_host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string other_port = std::to_string(port == 65535 ? 1 : port + 1);
  auto get = [port](const std::string& target, const std::string& extra = "") {
    return http_request("GET", target, port, extra);
  };
  auto post_menu = [port](const std::string& body, const std::string& extra = "") {
    return http_request("POST", "/menu", port,
                        "Content-Type: application/x-www-form-urlencoded\r\n" + extra, body);
  };
  auto without_host = [](const std::string& method, const std::string& target,
                         const std::string& headers, const std::string& body = "") {
    return method + " " + target + " HTTP/1.1\r\n" + headers + "\r\n" + body;
  };
  return {
      // Only the fixed routes exist.
      {"unknown route", get("/nope"), 404, 404},
      {"index file", get("/index.html"), 404, 404},
      {"another frame", get("/frame/other.png"), 404, 404},
      {"another stream", get("/stream/other"), 404, 404},
      {"a file's path", get("/etc/passwd"), 404, 404},
      {"a file's path, doubled slash", get("//etc/passwd"), 404, 404},
      {"process files", get("/proc/self/environ"), 404, 404},
      // No path reaches a file.
      {"dot-dot", get("/../../../../../../etc/passwd"), 400, 404},
      {"dot-dot under a route", get("/frame/../../../../../etc/passwd"), 400, 404},
      {"dot-dot under an asset", get("/app.js/../../../../../etc/passwd"), 400, 404},
      {"encoded dot-dot", get("/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd"), 400, 404},
      {"encoded slashes", get("/..%2f..%2f..%2f..%2fetc%2fpasswd"), 400, 404},
      {"upper-case encoding", get("/%2E%2E%2F%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"), 400, 404},
      {"double encoding", get("/%252e%252e/%252e%252e/etc/passwd"), 400, 404},
      {"backslashes", get("/..\\..\\..\\..\\etc\\passwd"), 400, 404},
      {"encoded zero byte", get("/app.js%00.png"), 400, 404},
      {"overlong dot", get("/%c0%ae%c0%ae/%c0%ae%c0%ae/etc/passwd"), 400, 404},
      // Commands: POST only, 0 to 4 only.
      {"menu by GET", get("/menu"), 405, 405},
      {"menu by PUT", http_request("PUT", "/menu", port, "", "1"), 404, 405},
      {"menu by DELETE", http_request("DELETE", "/menu", port), 404, 405},
      {"POST to the page", http_request("POST", "/", port, "", "1"), 404, 405},
      {"choice 5", post_menu("choice=5"), 400, 400},
      {"plain 5", post_menu("5"), 400, 400},
      {"choice -1", post_menu("choice=-1"), 400, 400},
      {"plain -1", post_menu("-1"), 400, 400},
      {"choice 04x", post_menu("choice=04x"), 400, 400},
      {"plain 4x", post_menu("4x"), 400, 400},
      {"empty body", post_menu(""), 400, 400},
      {"empty choice", post_menu("choice="), 400, 400},
      {"two choices", post_menu("choice=1&choice=2"), 400, 400},
      {"a second line", post_menu("choice=1%0A4"), 400, 400},
      {"a second line, plain", post_menu("1\n4"), 400, 400},
      {"hexadecimal", post_menu("choice=0x1"), 400, 400},
      {"signed", post_menu("choice=+1"), 400, 400},
      {"fraction", post_menu("choice=1.0"), 400, 400},
      {"another field", post_menu("pick=1"), 400, 400},
      {"huge choice", post_menu("choice=" + std::string(100000, '1')), 400, 413},
      // Cross-site requests and other names for this host.
      {"menu from another site", post_menu("choice=0", "Origin: http://evil.example\r\n"), 403,
       403},
      {"menu from another port",
       post_menu("choice=0", "Origin: http://127.0.0.1:" + other_port + "\r\n"), 403, 403},
      {"menu from an opaque origin", post_menu("choice=0", "Origin: null\r\n"), 403, 403},
      {"state from another site", get("/state", "Origin: http://evil.example\r\n"), 403, 403},
      {"another host name",
       without_host("GET", "/", "Host: evil.example:" + std::to_string(port) + "\r\n"), 403, 421},
      {"another host name, no port", without_host("GET", "/", "Host: evil.example\r\n"), 403, 421},
      {"a name ending like localhost",
       without_host("GET", "/state",
                    "Host: localhost.evil.example:" + std::to_string(port) + "\r\n"),
       403, 421},
      {"this address, another port",
       without_host("GET", "/", "Host: 127.0.0.1:" + other_port + "\r\n"), 403, 421},
      {"menu for another host name",
       without_host("POST", "/menu",
                    "Host: evil.example:" + std::to_string(port) + "\r\nContent-Length: 8\r\n",
                    "choice=0"),
       403, 421},
      {"no host", without_host("GET", "/", ""), 400, 421},
      // Oversized requests.
      {"long request line", get("/" + std::string(70000, 'a')), 400, 431},
      {"long header", get("/", "X-Long: " + std::string(70000, 'b') + "\r\n"), 400, 431},
      {"many headers", get("/", repeat("X-Many: cccccccccccccccccccc\r\n", 2000)), 400, 431},
      {"announced huge body",
       "POST /menu HTTP/1.1\r\n" + own_host + "Content-Length: 100000000\r\n\r\n" +
           std::string(65536, '1'),
       400, 413},
      // Malformed requests.
      {"not HTTP", "GARBAGE\r\n\r\n", 400, 400, true},
      {"method alone", "GET\r\n\r\n", 400, 400, true},
      {"no version", "GET /\r\n" + own_host + "\r\n", 400, 400, true},
      {"unknown version", "GET / HTTP/9.9\r\n" + own_host + "\r\n", 400, 505, true},
      // A header line without a colon is skipped, as if it were not there.
      {"header without a colon", "GET / HTTP/1.1\r\n" + own_host + "X-Broken header\r\n\r\n", 200,
       400, true},
      {"negative length",
       "POST /menu HTTP/1.1\r\n" + own_host + "Content-Length: -1\r\n\r\nchoice=0", 400, 413, true},
      {"length that is no number",
       "POST /menu HTTP/1.1\r\n" + own_host + "Content-Length: abc\r\n\r\nchoice=0", 400, 400,
       true},
      {"two lengths",
       "POST /menu HTTP/1.1\r\n" + own_host +
           "Content-Length: 8\r\nContent-Length: 1\r\n\r\nchoice=0",
       400, 400, true},
      {"TLS greeting", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11), 400, 400,
       true},
  };
}

bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LiveViewSafety, RefusedRequests_ReachNothing) {
  if (const std::string why = fctest::live_view_server_skip_reason(); !why.empty())
    GTEST_SKIP() << why;
  LiveProgram program({"--input", "pattern"});
  const int port = program.wait_for_port();
  ASSERT_GT(port, 0) << program.err();
  ASSERT_TRUE(program.wait_for_out(fctest::kMenu)) << program.out();
  const std::string before = program.out();

  for (const Refusal& r : refusals(port)) {
    const RawReply reply = raw_exchange(port, r.request, std::chrono::seconds(3));
    if (reply.status == 0 && r.may_close) continue;
    EXPECT_GE(reply.status, r.low) << r.what << "\n" << reply.head;
    EXPECT_LE(reply.status, r.high) << r.what << "\n" << reply.head;
    EXPECT_FALSE(contains(reply.body, "root:")) << r.what;
    EXPECT_FALSE(contains(reply.body, "PATH=")) << r.what;
  }
  // Nothing refused reached the menu: no echo, no complaint, the menu not shown again.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(program.out(), before);
  const std::string after = program.out();

  // The server still serves, and the page's own requests still reach the menu, in both
  // forms and under both names of this host.
  EXPECT_EQ(raw_exchange(port, http_request("GET", "/", port)).status, 200);
  const std::string own = "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
  const int echoes = count(after, "You entered: 0\n");
  EXPECT_EQ(raw_exchange(port, http_request("POST", "/menu", port, own, "choice=0")).status, 204);
  const std::string localhost = "localhost:" + std::to_string(port);
  const RawReply plain =
      raw_exchange(port, "POST /menu HTTP/1.1\r\nHost: " + localhost + "\r\nOrigin: http://" +
                             localhost + "\r\nContent-Length: 1\r\n\r\n0");
  EXPECT_EQ(plain.status, 204) << plain.head;
  EXPECT_TRUE(
      fctest::wait_until([&] { return count(program.out(), "You entered: 0\n") == echoes + 2; },
                         std::chrono::seconds(5)));
  EXPECT_EQ(program.out(),
            after + "You entered: 0\n" + fctest::kMenu + "You entered: 0\n" + fctest::kMenu);

  program.write_line("4");
  const std::optional<int> status = program.wait_exit();
  ASSERT_TRUE(status.has_value()) << program.err();
  EXPECT_EQ(*status, 0);
}

// Open descriptors of a process.
int open_files(pid_t pid) {
  int n = 0;
  if (DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (::readdir(folder) != nullptr) ++n;
    ::closedir(folder);
  }
  return n - 2;
}

long accelerator_runs(const fctest::TempFile& counts) {
  const std::string value = fctest::report_value(counts.text(), "accelerator runs");
  return value.empty() ? 0 : std::stol(value);
}

TEST(LiveViewSafety, Viewers_NinthTurnedAwayStalledHoldNothingLeftGiveBack) {
  if (const std::string why = fctest::live_view_server_skip_reason(); !why.empty())
    GTEST_SKIP() << why;
  fctest::TempFile counts("counts");
  LiveProgram program({"--input", "pattern", "--frame-counts", counts.path});
  const int port = program.wait_for_port();
  ASSERT_GT(port, 0) << program.err();
  ASSERT_TRUE(program.wait_for_out(fctest::kMenu)) << program.out();
  program.write_line("2");
  ASSERT_TRUE(program.wait_for_out("cv hardware implementation running ! \n")) << program.out();
  EXPECT_EQ(raw_exchange(port, http_request("GET", "/state", port)).status, 200);
  const int files = open_files(program.pid());

  for (const char* stream : {"/stream/monitor", "/stream/input"}) {
    SCOPED_TRACE(stream);
    for (int round = 0; round < 2; ++round) {
      // Eight viewers that read nothing after the head: the ninth is turned away.
      std::vector<std::unique_ptr<RawConnection>> viewers;
      for (int i = 0; i < 8; ++i) {
        viewers.push_back(std::make_unique<RawConnection>(port, http_request("GET", stream, port)));
        EXPECT_EQ(viewers.back()->status(), 200) << "viewer " << i + 1;
      }
      const RawConnection ninth(port, http_request("GET", stream, port));
      EXPECT_EQ(ninth.status(), 503);
      // The other routes still answer.
      EXPECT_EQ(raw_exchange(port, http_request("GET", "/state", port)).status, 200);

      // While they stall, the board keeps going.
      const long runs = accelerator_runs(counts);
      EXPECT_TRUE(fctest::wait_until([&] { return accelerator_runs(counts) > runs + 10; },
                                     std::chrono::seconds(10)));

      // Gone viewers leave nothing behind: their descriptors close, and the next round
      // gets all eight places again.
      viewers.clear();
      EXPECT_TRUE(fctest::wait_until([&] { return open_files(program.pid()) <= files; },
                                     std::chrono::seconds(10)))
          << open_files(program.pid()) << " open files, " << files << " before";
    }
  }
  program.write_line("4");
  const std::optional<int> status = program.wait_exit();
  ASSERT_TRUE(status.has_value()) << program.err();
  EXPECT_EQ(*status, 0);
}

}  // namespace
