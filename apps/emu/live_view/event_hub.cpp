/*
 * Holds every live-view event behind one mutex. Each publish appends to a byte-bounded log with
 * consecutive ids and wakes waiting clients through a condition variable. Console text is cut at a
 * complete UTF-8 character and also kept in its own bounded deque. Status, counts and each mode's
 * report keep only their latest value. A client calls join() for that retained state and a cursor,
 * then loops on next() until the hub is closed and drained.
 */
#include "event_hub.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace live_view {

namespace {

// The length of `text` without a UTF-8 sequence that its last bytes start but do not
// finish.
size_t complete_length(const std::string& text) {
  const size_t size = text.size();
  // A lead byte can be at most three bytes from the end and still be unfinished. Example: text
  // ending E2 82 finds E2 two bytes back, needs 3, and drops those 2 bytes.
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t needed = 1;
    if ((byte & 0xE0) == 0xC0) {
      needed = 2;
    } else if ((byte & 0xF0) == 0xE0) {
      needed = 3;
    } else if ((byte & 0xF8) == 0xF0) {
      needed = 4;
    }
    // An ASCII byte, or a lead byte whose sequence is already complete, keeps the whole text.
    return needed > back ? size - back : size;
  }
  // Three trailing continuation bytes with no lead in reach are kept as they are.
  return size;
}

}  // namespace

EventHub::EventHub(size_t log_bytes, size_t console_bytes)
    : log_bytes_(log_bytes), console_bytes_(console_bytes) {}

void EventHub::console(const std::string& stream, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  std::string& held = held_[stream];
  // Bytes held from the last piece go in front, so a character split across two writes arrives
  // whole in the later event.
  std::string whole = held + text;
  const size_t complete = complete_length(whole);
  held = whole.substr(complete);
  whole.resize(complete);
  // A piece that only starts a character publishes nothing yet.
  if (whole.empty()) return;
  console_lines_ += static_cast<uint64_t>(std::count(whole.begin(), whole.end(), '\n'));
  const std::string data = nlohmann::json{{"stream", stream}, {"text", whole}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  publish_locked("console", data);
  // log_.back() is the event just published, since the log's trimming keeps at least one. console_
  // keeps a copy with the same id under its own byte limit.
  console_.push_back(log_.back());
  console_size_ += data.size();
  // Trimming keeps at least one event even when that event alone is over the limit.
  while (console_size_ > console_bytes_ && console_.size() > 1) {
    console_size_ -= console_.front().data.size();
    console_.pop_front();
  }
}

void EventHub::status(const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A status equal to the last one is dropped, so repeated identical updates cause no events.
  if (closed_ || data == status_) return;
  status_ = data;
  publish_locked("status", data);
}

void EventHub::counts(const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  counts_ = data;
  publish_locked("counts", data);
}

void EventHub::report(const std::string& mode, const std::string& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  reports_[mode] = data;
  publish_locked("report", data);
}

void EventHub::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // closed_ changes under the lock so a waiter's predicate sees it, and the notify follows the
    // release.
    closed_ = true;
  }
  changed_.notify_all();
}

std::vector<Event> EventHub::join(uint64_t& cursor) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Event> first(console_.begin(), console_.end());
  if (!status_.empty()) first.push_back({0, "status", status_});
  if (!counts_.empty()) first.push_back({0, "counts", counts_});
  for (const auto& [mode, data] : reports_) first.push_back({0, "report", data});
  // The cursor is the id of the next event to come, so next() brings only events after the join
  // and repeats none of these.
  cursor = next_id_;
  return first;
}

bool EventHub::next(uint64_t& cursor, std::vector<Event>& events,
                    std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Wakes on a newer id or on close. On timeout it falls through and may add no events.
  changed_.wait_for(lock, timeout, [&] { return next_id_ > cursor || closed_; });
  if (!log_.empty()) {
    const uint64_t first = log_.front().id;  // the log's numbers follow each other
    // Starts at index cursor - first, the first event with an id at or after the cursor. For
    // example, cursor 10 with a log starting at id 7 starts at index 3.
    for (size_t i = cursor > first ? cursor - first : 0; i < log_.size(); ++i)
      events.push_back(log_[i]);  // a client behind the log skips to its start
  }
  cursor = next_id_;
  // After close a client gets true while events remain, then false once a call brings none.
  return !(closed_ && events.empty());
}

EventHub::Snapshot EventHub::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {status_, reports_, console_lines_, closed_};
}

void EventHub::publish_locked(const std::string& name, const std::string& data) {
  log_.push_back({next_id_++, name, data});
  log_size_ += data.size();
  // Oldest events go first, always keeping the newest even if it alone exceeds log_bytes_.
  while (log_size_ > log_bytes_ && log_.size() > 1) {
    log_size_ -= log_.front().data.size();
    log_.pop_front();
  }
  changed_.notify_all();
}

}  // namespace live_view
