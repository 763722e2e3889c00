/*
 * Helpers shared by the fuzz targets: fail reports on descriptor 2 and aborts, and escaped makes
 * any byte string printable. StdioCapture swaps the C stdout and stderr for memory streams in its
 * constructor and puts them back in its destructor; out and err flush the stream before reading
 * its buffer.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>

namespace fcfuzz {

// Straight to descriptor 2: the stream stderr may be captured at the time.
void fail(const std::string& what) {
  dprintf(STDERR_FILENO, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so input that already contains the text \x41 can be told apart
    // from an escaped byte.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      char code[8];
      // The widest result, such as \xFF, is 4 characters plus a NUL, which fits in the 8-byte
      // buffer.
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    }
  }
  return out;
}

StdioCapture::StdioCapture() {
  // Flushing before the swap sends output that is still buffered to the real streams, not into the
  // capture.
  std::fflush(stdout);
  std::fflush(stderr);
  out_.saved = stdout;
  err_.saved = stderr;
  out_.memory = open_memstream(&out_.data, &out_.size);
  err_.memory = open_memstream(&err_.data, &err_.size);
  if (out_.memory == nullptr || err_.memory == nullptr) fail("open_memstream");
  stdout = out_.memory;
  stderr = err_.memory;
}

StdioCapture::~StdioCapture() {
  // The real streams are put back before the memory streams are closed, so nothing writes to a
  // closed stream.
  stdout = out_.saved;
  stderr = err_.saved;
  for (Stream* s : {&out_, &err_}) {
    std::fclose(s->memory);
    std::free(s->data);
  }
}

std::string StdioCapture::text(Stream& stream) {
  std::fflush(stream.memory);
  return std::string(stream.data, stream.size);
}

std::string StdioCapture::out() {
  return text(out_);
}

std::string StdioCapture::err() {
  return text(err_);
}

}  // namespace fcfuzz
