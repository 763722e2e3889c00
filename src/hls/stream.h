// A first-in first-out stream between two stages of a hardware function. In the
// processor build a stream is unbounded: each stage runs to completion before the
// next, so a stream holds up to one whole image plane.
//
// Misuse is reported on standard output and processing goes on: reading an empty
// stream returns a default value, destroying a stream that still holds data drops it.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace hls {

namespace detail {

// Takes the next serial number of the counter that every stream shares (from 1).
unsigned takeStreamSerial();
// The readable name of a stream type, such as "hls::stream<unsigned char>", or
// "hls_stream" when the run time cannot produce one.
std::string readableStreamType(const std::type_info& type);
void warnReadWhileEmpty(const std::string& name);
void warnLeftoverData(const std::string& name);

// Storage of byte streams, kept per thread when a stream is destroyed and handed to
// the next stream that needs as much: a hardware function creates and fills whole
// planes on every call, and would otherwise get fresh memory from the system each
// time.
std::vector<unsigned char> takeByteStorage(size_t capacity);
void keepByteStorage(std::vector<unsigned char>&& storage);

}  // namespace detail

template <typename T>
class stream {
 public:
  stream() : serial_(detail::takeStreamSerial()) {}
  ~stream() {
    if (!empty()) detail::warnLeftoverData(name());
    if constexpr (std::is_same_v<T, unsigned char>) detail::keepByteStorage(std::move(items_));
  }
  stream(const stream&) = delete;
  stream& operator=(const stream&) = delete;

  // The name used in warnings: the readable type name, a full stop, the serial.
  std::string name() const {
    return detail::readableStreamType(typeid(stream<T>)) + "." + std::to_string(serial_);
  }

  bool empty() const { return head_ == items_.size(); }
  size_t size() const { return items_.size() - head_; }
  // Makes room for n items without changing the contents.
  void reserve(size_t n) {
    if constexpr (std::is_same_v<T, unsigned char>) {
      if (items_.empty() && items_.capacity() < n) {
        items_ = detail::takeByteStorage(n);
        head_ = 0;
        return;
      }
    }
    items_.reserve(head_ + n);
  }

  void write(const T& value) { items_.push_back(value); }
  T read() {
    if (empty()) {
      detail::warnReadWhileEmpty(name());
      return T();
    }
    T value = items_[head_++];
    if (head_ == items_.size()) {
      // Drained: start again at the front, keeping the storage.
      items_.clear();
      head_ = 0;
    }
    return value;
  }

  stream& operator<<(const T& value) {
    write(value);
    return *this;
  }
  stream& operator>>(T& value) {
    value = read();
    return *this;
  }

 private:
  std::vector<T> items_;
  size_t head_ = 0;  // index of the oldest item in items_
  unsigned serial_;
};

}  // namespace hls
