/*
 * Keeps a capped queue of events behind one mutex. add() evicts and counts the oldest event once
 * the queue is full, and readers get copies, so they hold the lock only while copying.
 */
#include "event_log.h"

namespace emu {

const char* to_string(EventKind kind) {
  switch (kind) {
    case EventKind::RegRead:
      return "read";
    case EventKind::RegWrite:
      return "write";
    case EventKind::Shell:
      return "shell";
    case EventKind::Ioctl:
      return "ioctl";
    case EventKind::Mmap:
      return "mmap";
    case EventKind::Munmap:
      return "munmap";
    case EventKind::Open:
      return "open";
    case EventKind::Close:
      return "close";
    case EventKind::Sleep:
      return "sleep";
    case EventKind::Note:
      return "note";
  }
  // Reached only for a value outside the enum's named cases.
  return "?";
}

void EventLog::add(Event event) {
  // The check is a relaxed atomic read outside the mutex, so a disabled log takes no lock.
  if (!enabled()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.size() == capacity_) {
    events_.pop_front();
    ++dropped_;
  }
  events_.push_back(std::move(event));
}

std::vector<Event> EventLog::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {events_.begin(), events_.end()};
}

std::vector<Event> EventLog::of_kind(EventKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Event> out;
  for (const Event& e : events_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

void EventLog::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
  // The drop count resets with the events, so dropped() counts since the last clear.
  dropped_ = 0;
}

size_t EventLog::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace emu
