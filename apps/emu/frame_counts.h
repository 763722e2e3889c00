// How much work the processing loop has done, counted by the board: readings of the
// global timer (two for every frame in the OpenCV and the accelerated mode) and runs
// of the accelerator (one for every accelerated frame). Written to a file ten times a
// second, so that a test can follow a long run without touching the program's output.
#pragma once

#include <string>

#include "emu/board.h"
#include "emu/periodic_thread.h"

// "timer readings: N\naccelerator runs: M\n"
std::string frame_counts(emu::Board& board);

class FrameCountsFile {
 public:
  FrameCountsFile(emu::Board& board, std::string path);
  FrameCountsFile(const FrameCountsFile&) = delete;
  FrameCountsFile& operator=(const FrameCountsFile&) = delete;

 private:
  // Writes through a temporary name, so that a reader never sees half a file.
  void write() const;

  emu::Board& board_;
  std::string path_;
  emu::PeriodicThread thread_;  // last: stops before the rest goes
};
