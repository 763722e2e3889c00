#include "hls/stream.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace hls::detail {

namespace {

std::atomic<unsigned> streamSerialCounter{1};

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

void warnReadWhileEmpty(const std::string& name) {
  warn(name, " is read while empty,");
}

void warnLeftoverData(const std::string& name) {
  warn(name, " contains leftover data,");
}

}  // namespace hls::detail
