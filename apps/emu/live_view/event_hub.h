// What the page's event stream carries, kept for every client at once: one log of
// events with rising numbers, bounded in bytes (a client that falls behind it skips
// ahead and misses the oldest), the console text so far (bounded), and the last
// status, counts and report of each mode for a client that joins late.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace live_view {

struct Event {
  uint64_t id = 0;
  std::string name;  // "console", "status", "counts", "report"
  std::string data;  // JSON, on one line
};

class EventHub {
 public:
  explicit EventHub(size_t log_bytes = 512 * 1024, size_t console_bytes = 64 * 1024);

  // Console text of "stdout" or "stderr", as it comes; a character split between two
  // pieces is held back until its end arrives.
  void console(const std::string& stream, const std::string& text);
  // Replaces the status, the counts, or the report of a mode ("sw", "hw").
  void status(const std::string& data);
  void counts(const std::string& data);
  void report(const std::string& mode, const std::string& data);
  // No event comes after this; waiting clients get what is left, then the end.
  void close();

  // What a new client gets first (the console so far, the last status, counts and
  // reports), and its place in the log.
  std::vector<Event> join(uint64_t& cursor) const;
  // Events after `cursor`, waiting up to `timeout` for one; moves the cursor. False
  // when the hub is closed and the client has had everything.
  bool next(uint64_t& cursor, std::vector<Event>& events, std::chrono::milliseconds timeout) const;

  struct Snapshot {
    std::string status;                          // JSON or empty
    std::map<std::string, std::string> reports;  // mode -> JSON
    uint64_t console_lines = 0;
    bool closed = false;
  };
  Snapshot snapshot() const;

 private:
  void publish_locked(const std::string& name, const std::string& data);

  const size_t log_bytes_;
  const size_t console_bytes_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Event> log_;
  size_t log_size_ = 0;
  uint64_t next_id_ = 1;
  std::deque<Event> console_;  // the console events still kept for new clients
  size_t console_size_ = 0;
  std::map<std::string, std::string> held_;  // per stream: an unfinished character
  uint64_t console_lines_ = 0;
  std::string status_;
  std::string counts_;
  std::map<std::string, std::string> reports_;
  bool closed_ = false;
};

}  // namespace live_view
