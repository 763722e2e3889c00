/*
 * Samples the timer-read and accelerator-run counters on a periodic thread and keeps about a
 * second of samples. The difference across that window becomes software and accelerated frames per
 * second. Each sample publishes a counts event and a "running" status to the EventHub. stop()
 * stops the thread before publishing the "stopped" status with the exit status.
 */
#include "board_watch.h"

#include <nlohmann/json.hpp>

#include "emu/devices/accel_adapter.h"
#include "emu/devices/global_timer.h"
#include "emu/io/monitor.h"
#include "regmap/accel_adapter.h"
#include "regmap/global_timer.h"

namespace live_view {

namespace {

constexpr auto kSamplePeriod = std::chrono::milliseconds(250);
constexpr auto kRateWindow = std::chrono::seconds(1);

}  // namespace

BoardCounts read_board_counts(emu::Board& board) {
  BoardCounts counts;
  if (auto* timer = board.memory().device_at<emu::GlobalTimer>(regmap::global_timer::kPagePhysical))
    counts.timer_reads = timer->low_word_reads();
  if (auto* adapter = board.memory().device_at<emu::AccelAdapter>(regmap::accel_adapter::kPhysical))
    counts.accel_runs = adapter->runs();
  return counts;
}

ModeRates mode_rates(const BoardCounts& before, const BoardCounts& after, double seconds) {
  // A zero span gives all-zero rates. This happens on the first sample, where the oldest kept
  // sample is the new one itself.
  if (seconds <= 0) return {};
  // Example: 120 more reads and 40 more runs over 2 s give 60 timed frames. mode1 is (60 - 40) / 2
  // = 10 fps and mode2 is 40 / 2 = 20 fps. More runs than timed frames gives mode1 0 rather than a
  // negative rate.
  const double timed = static_cast<double>(after.timer_reads - before.timer_reads) / 2;
  const double accelerated = static_cast<double>(after.accel_runs - before.accel_runs);
  return {timed > accelerated ? (timed - accelerated) / seconds : 0.0, accelerated / seconds};
}

BoardWatch::BoardWatch(emu::Board& board, EventHub& hub)
    : board_(board), hub_(hub), start_(std::chrono::steady_clock::now()) {
  // The first sample runs on the calling thread, so the hub has counts and a status before the
  // first period ends.
  sample();
  thread_ = emu::PeriodicThread(kSamplePeriod, [this] { sample(); });
}

void BoardWatch::stop(std::optional<int> exit_status) {
  thread_.stop();
  hub_.status(status("stopped", exit_status));
}

void BoardWatch::sample() {
  const auto now = std::chrono::steady_clock::now();
  const BoardCounts counts = read_board_counts(board_);
  window_.push_back({now, counts});
  while (window_.size() > 1 && now - window_[1].time >= kRateWindow) window_.pop_front();
  const Sample& oldest = window_.front();
  const ModeRates rates =
      mode_rates(oldest.counts, counts, std::chrono::duration<double>(now - oldest.time).count());
  hub_.counts(nlohmann::json{{"t", std::chrono::duration<double>(now - start_).count()},
                             {"timer_reads", counts.timer_reads},
                             {"accel_runs", counts.accel_runs},
                             {"mode1_fps", rates.mode1},
                             {"mode2_fps", rates.mode2}}
                  .dump());
  // The hub ignores a status equal to the last one, so this publishes only when the monitor's
  // status text changes.
  hub_.status(status("running", std::nullopt));
}

std::string BoardWatch::status(const char* board_state, std::optional<int> exit_status) const {
  auto* monitor = board_.component<emu::Monitor>();
  nlohmann::json json{{"monitor", monitor != nullptr ? monitor->status() : "no monitor"},
                      {"board", board_state},
                      {"exit_status", nullptr}};
  if (exit_status) json["exit_status"] = *exit_status;
  // replace turns invalid UTF-8 in the monitor's text into replacement characters instead of
  // throwing.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace live_view
