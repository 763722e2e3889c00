// A register-level model of one IP core behind a register window.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace emu {

class Device {
 public:
  explicit Device(std::string name) : name_(std::move(name)) {}
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& name() const { return name_; }

  // One 32-bit register access at a byte offset of the window. The board holds
  // mutex() around each call.
  virtual uint32_t read(uint32_t offset) = 0;
  virtual void write(uint32_t offset, uint32_t value) = 0;
  virtual void reset() = 0;

  // Guards the model's state against the board's other threads (the HDMI source,
  // the monitor) that look at it directly.
  std::mutex& mutex() const { return mutex_; }

 protected:
  // Reports an access to an offset the model does not implement, once per offset.
  void unimplemented(const char* access, uint32_t offset);

 private:
  std::string name_;
  mutable std::mutex mutex_;
  std::set<uint32_t> reported_;
};

}  // namespace emu
