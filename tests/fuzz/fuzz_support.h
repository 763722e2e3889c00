// What the fuzz targets share: failing an input loudly, and catching what the code
// under test prints to standard output and standard error.
#pragma once

#include <cstdio>
#include <string>

namespace fcfuzz {

// Reports a broken expectation and aborts, which the fuzzer records as a crash
// together with the input that caused it.
[[noreturn]] void fail(const std::string& what);

inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// Printable form of text for failure reports: control and non-ASCII bytes escaped.
std::string escaped(const std::string& text);

// While alive, the C streams stdout and stderr write into memory. The process's
// descriptors 1 and 2 are left alone, so a sanitizer report still reaches the
// terminal.
class StdioCapture {
 public:
  StdioCapture();
  ~StdioCapture();
  StdioCapture(const StdioCapture&) = delete;
  StdioCapture& operator=(const StdioCapture&) = delete;

  std::string out();
  std::string err();

 private:
  struct Stream {
    std::FILE* saved = nullptr;
    std::FILE* memory = nullptr;
    char* data = nullptr;
    size_t size = 0;
  };
  static std::string text(Stream& stream);

  Stream out_;
  Stream err_;
};

}  // namespace fcfuzz
