/*
 * Reads the board's global timer low-word reads and accelerator runs from their devices at fixed
 * physical addresses. FrameCountsFile writes them once when built, then every 100 ms from a
 * periodic thread.
 */
#include "frame_counts.h"

#include <cstdio>

#include "emu/devices/accel_adapter.h"
#include "emu/devices/global_timer.h"
#include "regmap/accel_adapter.h"
#include "regmap/global_timer.h"

std::string frame_counts(emu::Board& board) {
  uint64_t readings = 0;
  uint64_t runs = 0;
  // A device missing at its address leaves its count at 0 instead of failing.
  if (auto* timer = board.memory().device_at<emu::GlobalTimer>(regmap::global_timer::kPagePhysical))
    readings = timer->low_word_reads();
  if (auto* adapter = board.memory().device_at<emu::AccelAdapter>(regmap::accel_adapter::kPhysical))
    runs = adapter->runs();
  return "timer readings: " + std::to_string(readings) +
         "\naccelerator runs: " + std::to_string(runs) + "\n";
}

FrameCountsFile::FrameCountsFile(emu::Board& board, std::string path)
    : board_(board), path_(std::move(path)) {
  // This first write comes before the thread starts, so the file exists as soon as the object
  // does.
  write();
  thread_ = emu::PeriodicThread(std::chrono::milliseconds(100), [this] { write(); });
}

void FrameCountsFile::write() const {
  const std::string temporary = path_ + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return;
  const std::string text = frame_counts(board_);
  const bool written = std::fputs(text.c_str(), file) >= 0;
  // The rename happens only when both the write and the close succeeded. Otherwise the previous
  // file stays as it was.
  if (std::fclose(file) == 0 && written) std::rename(temporary.c_str(), path_.c_str());
}
