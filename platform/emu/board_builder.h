// Sets up the board a test or the launcher needs, one readable line each:
//   auto board = BoardBuilder().clock(clock).refuse_dev_mem().build();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "board.h"

namespace emu {

class BoardBuilder {
 public:
  BoardBuilder& clock(std::shared_ptr<Clock> clock) {
    config_.clock = std::move(clock);
    return *this;
  }
  BoardBuilder& sleep_scale(double scale) {
    config_.sleep_scale = scale;
    return *this;
  }
  BoardBuilder& log_events(bool on = true) {
    config_.log_events = on;
    return *this;
  }
  BoardBuilder& missing_sysfs_attribute(int index) {
    config_.faults.missing_sysfs_attribute = index;
    return *this;
  }
  BoardBuilder& refuse_dev_mem() {
    config_.faults.devmem_refused = true;
    return *this;
  }
  BoardBuilder& refuse_mapping(uint32_t physical, uint32_t size) {
    config_.faults.refused_mappings.emplace_back(physical, size);
    return *this;
  }
  BoardBuilder& no_xlnk() {
    config_.faults.no_xlnk = true;
    return *this;
  }
  BoardBuilder& marker_present() {
    config_.faults.marker_present = true;
    return *this;
  }
  BoardBuilder& input_never_ready() {
    config_.faults.input_never_ready = true;
    return *this;
  }
  BoardBuilder& vdma_error_bits() {
    config_.faults.vdma_error_bits = true;
    return *this;
  }
  BoardBuilder& clock_never_locks() {
    config_.faults.clock_never_locks = true;
    return *this;
  }
  BoardBuilder& vdma_reset_stuck() {
    config_.faults.vdma_reset_stuck = true;
    return *this;
  }
  BoardBuilder& vdma_stays_halted() {
    config_.faults.vdma_stays_halted = true;
    return *this;
  }
  // Memory for this many request allocations of the runtime, then none.
  BoardBuilder& request_allocations(long count) {
    config_.faults.request_allocations = count;
    return *this;
  }
  BoardBuilder& fabric_clock(double mhz) {
    config_.fabric_clock_mhz = mhz;
    return *this;
  }
  // The HDMI source: the moving test scene (the default), a still picture, a looping
  // video, or nothing connected.
  BoardBuilder& input(InputConfig input) {
    config_.input = std::move(input);
    return *this;
  }
  BoardBuilder& input_picture(std::string path) {
    return input({InputConfig::Kind::Picture, std::move(path)});
  }
  BoardBuilder& input_video(std::string path) {
    return input({InputConfig::Kind::Video, std::move(path)});
  }
  BoardBuilder& no_input() { return input({InputConfig::Kind::None, {}}); }

  BoardConfig& config() { return config_; }
  std::unique_ptr<Board> build() const { return std::make_unique<Board>(config_); }

 private:
  BoardConfig config_;
};

}  // namespace emu
