// Pictures of a running demonstrator for a person to look at: once a second the
// monitor's picture as display.png and the HDMI source's last frame as input.png, and
// display.png once more with the last picture shown when the display stops.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "emu/board.h"
#include "emu/periodic_thread.h"

class Snapshots {
 public:
  Snapshots(emu::Board& board, std::string folder);
  // Stops the writer and writes a last picture still pending.
  ~Snapshots();
  Snapshots(const Snapshots&) = delete;
  Snapshots& operator=(const Snapshots&) = delete;

 private:
  void tick();
  void write_pending_final();
  // Writes through a temporary name, so that a viewer never reads half a file.
  void write(const std::string& name, const cv::Mat& picture) const;

  emu::Board& board_;
  std::string folder_;
  std::mutex mutex_;
  std::vector<uint8_t> final_frame_;  // the frame the display showed when it stopped
  int final_rows_ = 0;
  int final_cols_ = 0;
  bool final_pending_ = false;
  bool display_stopped_ = false;
  emu::PeriodicThread thread_;
};
