/*
 * Holds the out-of-line helpers of the stream template: the serial counter shared by all streams,
 * type-name demangling for warnings, a per-thread pool of byte-vector storage, and the warning
 * printer. A stream takes a serial when constructed; a byte stream hands its storage back through
 * keepByteStorage when destroyed, and the next reserve of a byte stream on the same thread draws
 * it out through takeByteStorage.
 */
#include "hls/stream.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace hls::detail {

namespace {

std::atomic<unsigned> streamSerialCounter{1};

// Enough for every plane of a hardware function.
constexpr size_t kKeptStorageLimit = 64;
// Per thread, so the pool needs no lock; storage kept on one thread is handed only to streams that
// reserve on that same thread.
thread_local std::vector<std::vector<unsigned char>> keptStorage;

void warn(const std::string& name, const char* what) {
  std::printf("WARNING: Hls::stream '%s'%s which may result in RTL simulation hanging.\n",
              name.c_str(), what);
}

}  // namespace

unsigned takeStreamSerial() {
  return streamSerialCounter.fetch_add(1);
}

std::string readableStreamType(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status != 0 || readable == nullptr) return "hls_stream";
  return readable.get();
}

std::vector<unsigned char> takeByteStorage(size_t capacity) {
  // First fit: the first kept vector with enough capacity is taken, even when a smaller one later
  // in the list would also do.
  for (auto it = keptStorage.begin(); it != keptStorage.end(); ++it) {
    if (it->capacity() < capacity) continue;
    std::vector<unsigned char> storage = std::move(*it);
    keptStorage.erase(it);
    return storage;
  }
  std::vector<unsigned char> storage;
  storage.reserve(capacity);
  return storage;
}

void keepByteStorage(std::vector<unsigned char>&& storage) {
  // A vector with no capacity is not worth keeping, and once 64 are held any further storage is
  // simply freed with the vector.
  if (storage.capacity() == 0 || keptStorage.size() >= kKeptStorageLimit) return;
  storage.clear();
  keptStorage.push_back(std::move(storage));
}

void warnReadWhileEmpty(const std::string& name) {
  warn(name, " is read while empty,");
}

void warnLeftoverData(const std::string& name) {
  warn(name, " contains leftover data,");
}

}  // namespace hls::detail
