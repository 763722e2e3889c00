// Frame-buffer addresses read from the frame-buffer module's sysfs attributes: any
// text in the attribute, any frame index, or no attribute at all. The result is the
// address the text spells in hexadecimal (blanks, an optional plus sign and "0x"
// before the digits, anything after them ignored, at most 10 bytes read), or -1 with
// exactly the message the case calls for. The rule is worked out here on its own.
#include <fuzzer/FuzzedDataProvider.h>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "demo.h"
#include "emu/board_builder.h"
#include "emu/kernel/fbpool.h"
#include "fuzz_support.h"

namespace {

emu::Board* board = nullptr;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The address the attribute's text gives, or -1.
int64_t address_of(const std::string& content) {
  const std::string text = content.substr(0, 10);
  size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  // "0x" counts as a prefix only before a digit; alone, its 0 is the number.
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hex_digit(text[i + 2]) >= 0)
    i += 2;
  const size_t first = i;
  uint64_t value = 0;
  for (; i < text.size() && hex_digit(text[i]) >= 0; ++i)
    value = value * 16 + static_cast<uint64_t>(hex_digit(text[i]));
  if (i == first || value > 0xFFFFFFFFu) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Standard output of both kinds (C stdio and the C++ stream) caught in memory.
class OutputCapture {
 public:
  OutputCapture() : saved_(std::cout.rdbuf(stream_.rdbuf())) {}
  ~OutputCapture() { std::cout.rdbuf(saved_); }
  std::string text() { return stdio_.out() + stream_.str(); }

 private:
  fcfuzz::StdioCapture stdio_;
  std::ostringstream stream_;
  std::streambuf* saved_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  board = emu::BoardBuilder().no_input().build().release();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const unsigned index =
      in.ConsumeBool() ? in.ConsumeIntegral<unsigned>() : in.ConsumeIntegralInRange(0u, 2u);
  const bool present = in.ConsumeIntegralInRange(0, 15) != 0;
  const std::string content = in.ConsumeRemainingBytesAsString();
  for (int i = 0; i < 3; ++i)
    board->files().remove(emu::Fbpool::kAttributePrefix + std::to_string(i));
  if (present && index <= 2)
    board->files().add(emu::Fbpool::kAttributePrefix + std::to_string(index),
                       std::make_shared<emu::RegularFile>(content));

  int64_t want = -1;
  std::string said;
  if (index > 2) {
    said = "ERROR: " + std::to_string(index) + " is a bad frame number\n";
  } else if (!present) {
    said = "ERROR: could not open \"/fbpool\"...\n";
  } else {
    want = address_of(content);
  }
  int got = 0;
  std::string printed;
  {
    OutputCapture output;
    got = getFramebufferPhysAddr(index);
    printed = output.text();
  }
  fcfuzz::check(got == want, "frame " + std::to_string(index) + " with \"" +
                                 fcfuzz::escaped(content) + "\" gave " + std::to_string(got) +
                                 ", expected " + std::to_string(want));
  fcfuzz::check(printed == said, "printed \"" + fcfuzz::escaped(printed) + "\", expected \"" +
                                     fcfuzz::escaped(said) + "\"");
  fcfuzz::check(board->files().open_count() == 0, "the attribute was left open");
  return 0;
}
