// The live view under load on loopback: eight viewers streaming the monitor for half a
// minute while a burst of bad requests comes in. The board keeps processing frames,
// the program's memory stays flat, the viewers keep getting pictures, every bad request
// is refused, and the program ends cleanly with the viewers still connected.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_run.h"
#include "live_program.h"
#include "live_view_http.h"
#include "live_view_skip.h"
#include "raw_http.h"
#include "support/process_memory.h"
#include "support/slow_build.h"
#include "support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using fctest::http_request;
using fctest::resident_kib;
using fctest::without_quarantine;

// Slow builds (the sanitizers) load it for less time.
constexpr auto kLoad = std::chrono::seconds(fctest::kSlowBuild ? 10 : 30);
constexpr int kViewers = 8;
constexpr int kBadRequests = 400;

long accelerator_runs(const fctest::TempFile& counts) {
  const std::string value = fctest::report_value(counts.text(), "accelerator runs");
  return value.empty() ? 0 : std::stol(value);
}

std::vector<std::string> bad_requests(int port) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  return {
      http_request("GET", "/nope", port),
      http_request("GET", "/../../../../etc/passwd", port),
      http_request("GET", "/%2e%2e/%2e%2e/etc/passwd", port),
      http_request("GET", "/menu", port),
      http_request("POST", "/menu", port, "", "choice=5"),
      http_request("POST", "/menu", port, "", "choice=" + std::string(5000, '1')),
      http_request("POST", "/menu", port, "Origin: http://evil.example\r\n", "choice=0"),
      "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) + "\r\n\r\n",
      http_request("GET", "/" + std::string(20000, 'a'), port),
      http_request("GET", "/", port, "X-Long: " + std::string(20000, 'b') + "\r\n"),
  };
}

TEST(LiveViewLoad, EightViewersAndBadRequests_BoardRunsMemoryFlatCleanExit) {
  if (const std::string why = fctest::live_view_server_skip_reason(); !why.empty())
    GTEST_SKIP() << why;
  fctest::TempFile counts("counts");
  without_quarantine();
  fctest::LiveProgram program({"--input", "pattern", "--frame-counts", counts.path});
  const int port = program.wait_for_port();
  ASSERT_GT(port, 0) << program.err();
  ASSERT_TRUE(program.wait_for_out(fctest::kMenu)) << program.out();
  program.write_line("2");
  ASSERT_TRUE(program.wait_for_out("cv hardware implementation running ! \n")) << program.out();

  std::atomic<bool> stop{false};
  std::atomic<long> pictures[kViewers] = {};
  std::atomic<long> broken[kViewers] = {};
  std::atomic<int> statuses[kViewers] = {};
  std::vector<std::thread> viewers;
  for (int i = 0; i < kViewers; ++i)
    viewers.emplace_back([&, i] {
      statuses[i] = fctest::read_stream(port, "/stream/monitor", [&](const std::string& part) {
        ++(fctest::decode_picture(part).empty() ? broken[i] : pictures[i]);
        return !stop;
      });
    });
  ASSERT_TRUE(fctest::wait_until(
      [&] {
        for (const auto& count : pictures)
          if (count == 0) return false;
        return true;
      },
      std::chrono::seconds(20)))
      << program.err();
  const long memory_before = resident_kib(program.pid());
  const auto start = Clock::now();

  // The burst, on a thread of its own, while the viewers stream.
  std::atomic<int> refused{0};
  std::vector<std::string> answers;
  std::thread burst([&] {
    const std::vector<std::string> requests = bad_requests(port);
    for (int i = 0; i < kBadRequests; ++i) {
      const fctest::RawReply reply =
          fctest::raw_exchange(port, requests[i % requests.size()], std::chrono::seconds(5));
      if (reply.status >= 400 && reply.status < 500) {
        ++refused;
      } else if (answers.size() < 5) {
        answers.push_back(reply.head.empty() ? "no answer" : reply.head);
      }
    }
  });

  // The board's accelerator runs grow in every stretch of the load.
  std::vector<long> runs{accelerator_runs(counts)};
  while (Clock::now() - start < kLoad) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    runs.push_back(accelerator_runs(counts));
  }
  burst.join();
  // A ninth viewer is still turned away.
  EXPECT_EQ(fctest::raw_exchange(port, http_request("GET", "/stream/monitor", port)).status, 503);
  const long memory_after = resident_kib(program.pid());
  for (size_t i = 1; i < runs.size(); ++i)
    EXPECT_GT(runs[i], runs[i - 1]) << "no frames processed in stretch " << i;
  EXPECT_EQ(refused, kBadRequests) << (answers.empty() ? "" : answers.front());
  // Flat: what the eight viewers and the burst cost is there once, not per frame.
  EXPECT_GT(memory_before, 0);
  EXPECT_LT(memory_after - memory_before, 48 * 1024)
      << memory_before << " KiB before, " << memory_after << " KiB after";
  const long seconds = std::chrono::duration_cast<std::chrono::seconds>(kLoad).count();
  long fewest = pictures[0];
  for (const auto& count : pictures) fewest = std::min(fewest, count.load());
  std::printf(
      "resident memory %ld KiB before the load, %ld KiB after; %ld accelerator runs; "
      "at least %ld pictures for each viewer in %ld s\n",
      memory_before, memory_after, runs.back() - runs.front(), fewest, seconds);
  for (int i = 0; i < kViewers; ++i) {
    EXPECT_GE(pictures[i], seconds) << "viewer " << i + 1;  // at least one a second
    EXPECT_EQ(broken[i], 0) << "viewer " << i + 1;
  }

  // 4 with every viewer still there: a clean exit, and their streams end.
  program.write_line("4");
  const std::optional<int> status = program.wait_exit();
  stop = true;
  for (std::thread& viewer : viewers) viewer.join();
  ASSERT_TRUE(status.has_value()) << program.err();
  EXPECT_EQ(*status, 0) << program.err();
  for (int i = 0; i < kViewers; ++i) EXPECT_EQ(statuses[i], 200) << "viewer " << i + 1;
}

}  // namespace
