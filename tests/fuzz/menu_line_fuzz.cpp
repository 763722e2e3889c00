// Menu input: any bytes on standard input, read as lines by chooseMenu and by the
// menu thread. Every call prints the menu before each read, then for each line
// either the invalid-number line or the echo of the choice it accepts; it returns
// 0..4, reads no further than the line it accepts, and answers 4 at the end of the
// input. The expected behaviour is worked out here on its own: blanks, an optional
// sign, at least one digit, and a value from 0 to 4.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "menu.h"

namespace {

const std::string kMenu =
    "Running choices :\n0 : pass through\n1 : OpenCV\n2 :\xC2\xA0HW accelerated CV\n"
    "3 : getFPS\n4 : quit\n";
const std::string kInvalid = "Invalid number, please try again\n";

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The choice a line gives, or -1 when it gives none.
int choice_of(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  const size_t digits = i;
  uint64_t value = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0; ++i)
    value = value > 1000 ? value : value * 10 + static_cast<uint64_t>(line[i] - '0');
  if (i == digits || value > 4 || (negative && value != 0)) return -1;
  return static_cast<int>(value);
}

// Reads the input as chooseMenu should: what one call prints and returns, from the
// reading position at, which it moves past the lines the call consumes.
int expected_call(const std::string& input, size_t& at, std::string& printed) {
  for (;;) {
    printed += kMenu;
    if (at >= input.size()) return 4;  // end of input
    const size_t end = input.find('\n', at);
    const std::string line =
        input.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? input.size() : end + 1;
    const int choice = choice_of(line);
    if (choice < 0) {
      printed += kInvalid;
      continue;
    }
    printed += "You entered: " + std::to_string(choice) + "\n";
    return choice;
  }
}

// Standard input and output of the menu redirected to memory for one run.
class MenuStreams {
 public:
  explicit MenuStreams(const std::string& input)
      : in_(input),
        saved_in_(std::cin.rdbuf(in_.rdbuf())),
        saved_out_(std::cout.rdbuf(out_.rdbuf())) {
    std::cin.clear();
  }
  ~MenuStreams() {
    std::cin.rdbuf(saved_in_);
    std::cin.clear();
    std::cout.rdbuf(saved_out_);
  }
  std::string take() {
    std::string text = out_.str();
    out_.str({});
    return text;
  }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  std::streambuf* saved_in_;
  std::streambuf* saved_out_;
};

void check_calls(const std::string& input) {
  MenuStreams streams(input);
  size_t at = 0;
  for (int call = 0;; ++call) {
    std::string expected;
    const size_t before = at;
    const int want = expected_call(input, at, expected);
    const int got = chooseMenu();
    const std::string printed = streams.take();
    const std::string where =
        "call " + std::to_string(call) + " on input from byte " + std::to_string(before) + ": ";
    fcfuzz::check(got == want,
                  where + "returned " + std::to_string(got) + ", expected " + std::to_string(want));
    fcfuzz::check(printed == expected, where + "printed \"" + fcfuzz::escaped(printed) +
                                           "\", expected \"" + fcfuzz::escaped(expected) + "\"");
    if (at >= input.size() && want == 4) return;
  }
}

// The thread publishes every choice and ends once it has written 4; it never reads
// past the line of that 4.
void check_thread(const std::string& input) {
  std::string expected;
  size_t at = 0;
  while (expected_call(input, at, expected) != 4) {
  }
  MenuStreams streams(input);
  menuSelect = 0;
  threadChooseMenu(nullptr);
  const std::string printed = streams.take();
  fcfuzz::check(menuSelect.load() == 4,
                "the thread ended with mode " + std::to_string(menuSelect.load()));
  fcfuzz::check(printed == expected, "the thread printed \"" + fcfuzz::escaped(printed) +
                                         "\", expected \"" + fcfuzz::escaped(expected) + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pthread_mutex_init(&menuLock, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  check_calls(input);
  check_thread(input);
  return 0;
}
