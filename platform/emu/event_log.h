// A bounded record of what the product did to the board: register accesses, shell
// commands, driver requests, mappings, sleeps. Off unless a test or an option turns it on,
// so that polling loops stay cheap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace emu {

enum class EventKind { RegRead, RegWrite, Shell, Ioctl, Mmap, Munmap, Open, Close, Sleep, Note };

struct Event {
  EventKind kind;
  uint64_t address = 0;        // physical address of a register, mapping offset, ioctl request
  uint32_t value = 0;          // register value, mapping length, result, seconds slept
  std::string text;            // device name, command line, path
  std::vector<uint8_t> bytes;  // an ioctl argument block as the driver received it
};

const char* to_string(EventKind kind);

class EventLog {
 public:
  explicit EventLog(size_t capacity = 1u << 20) : capacity_(capacity) {}

  void enable(bool on) { enabled_.store(on, std::memory_order_relaxed); }
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

  // Records an event when the log is on; the oldest events make room once full.
  void add(Event event);

  std::vector<Event> snapshot() const;
  // The events of one kind, oldest first.
  std::vector<Event> of_kind(EventKind kind) const;
  void clear();
  size_t dropped() const;

 private:
  std::atomic<bool> enabled_{false};
  size_t capacity_;
  mutable std::mutex mutex_;
  std::deque<Event> events_;
  size_t dropped_ = 0;
};

}  // namespace emu
