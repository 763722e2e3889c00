// The board as the page follows it, sampled four times a second: its counts of global
// timer readings (two for each frame of modes 1 and 2) and accelerator runs (one for
// each frame of mode 2), the processed frames per second they give over the last
// second, and the monitor's status line.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "emu/board.h"
#include "emu/periodic_thread.h"
#include "event_hub.h"

namespace live_view {

struct BoardCounts {
  uint64_t timer_reads = 0;
  uint64_t accel_runs = 0;
};

BoardCounts read_board_counts(emu::Board& board);

// Frames per second of each mode between two samples `seconds` apart: accelerated
// frames are the accelerator runs; software frames are the timed frames (two timer
// readings each) that were not accelerated.
struct ModeRates {
  double mode1 = 0;
  double mode2 = 0;
};
ModeRates mode_rates(const BoardCounts& before, const BoardCounts& after, double seconds);

class BoardWatch {
 public:
  BoardWatch(emu::Board& board, EventHub& hub);
  BoardWatch(const BoardWatch&) = delete;
  BoardWatch& operator=(const BoardWatch&) = delete;

  // Stops sampling and publishes the board's last state: "stopped", with the
  // program's exit status when it is known.
  void stop(std::optional<int> exit_status);

 private:
  struct Sample {
    std::chrono::steady_clock::time_point time;
    BoardCounts counts;
  };
  void sample();
  std::string status(const char* board_state, std::optional<int> exit_status) const;

  emu::Board& board_;
  EventHub& hub_;
  const std::chrono::steady_clock::time_point start_;
  std::deque<Sample> window_;   // the last second of samples; used by the sampling thread only
  emu::PeriodicThread thread_;  // last: stops before the rest goes
};

}  // namespace live_view
