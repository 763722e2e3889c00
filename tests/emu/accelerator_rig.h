// The accelerator and its two DMA engines on an emulated board, driven through their
// registers the way the runtime drives them, with the offsets written out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/fabric/fast_corner_overlay.h"
#include "pixel/frame_picture.h"
#include "register_window.h"
#include "support/test_data.h"

namespace fctest {

class AcceleratorRig : public testing::Test {
 protected:
  static constexpr uint32_t kFrameBytes = 1843200;
  static constexpr uint32_t kIn = 0x1F000000;   // frame 0 of the frame-buffer pool
  static constexpr uint32_t kOut = 0x1F1C2000;  // frame 1

  AcceleratorRig() { build(); }
  ~AcceleratorRig() override { windows_.reset(); }

  // A fresh board, with the three windows mapped on it.
  void build(emu::BoardBuilder builder = {}) {
    windows_.reset();
    board_.reset();
    board_ = builder.build();
    windows_ = std::make_unique<Windows>();
  }

  // The start sequence of a run without scalar arguments.
  void start() {
    for (uint32_t word : {0x00000000u, 0x00010000u, 0x00020000u}) adapter().write(0x28, word);
  }
  void send(uint32_t physical, uint32_t length) {
    feed().write(0x00, 1);
    feed().write(0x18, physical);
    feed().write(0x28, length);
  }
  void receive(uint32_t physical, uint32_t length) {
    drain().write(0x30, 1);
    drain().write(0x48, physical);
    drain().write(0x58, length);
  }
  uint32_t send_status() const { return feed().read(0x04); }
  uint32_t receive_status() const { return drain().read(0x34); }

  const RegisterWindow& feed() const { return windows_->feed; }
  const RegisterWindow& drain() const { return windows_->drain; }
  const RegisterWindow& adapter() const { return windows_->adapter; }

  uint16_t* words(uint32_t physical) const {
    return static_cast<uint16_t*>(static_cast<void*>(board_->memory().ddr(physical)));
  }
  // Puts a sample picture into the frame at `physical`.
  void load(uint32_t physical, const std::string& picture) const {
    std::vector<uint16_t> frame;
    ASSERT_TRUE(pixel::loadFrame(sample(picture), frame)) << picture;
    std::copy(frame.begin(), frame.end(), words(physical));
  }
  // What the fabric makes of the frame at `physical`.
  std::vector<uint16_t> overlay_of(uint32_t physical) const {
    std::vector<uint16_t> out(kFrameBytes / 2);
    fabric::fast_corner_overlay(words(physical), out.data());
    return out;
  }
  std::vector<uint16_t> frame_at(uint32_t physical) const {
    return std::vector<uint16_t>(words(physical), words(physical) + kFrameBytes / 2);
  }

  std::unique_ptr<emu::Board> board_;

 private:
  struct Windows {
    RegisterWindow feed{0x80400000};
    RegisterWindow drain{0x80410000};
    RegisterWindow adapter{0x83C00000};
  };
  std::unique_ptr<Windows> windows_;
};

}  // namespace fctest
