// The mode menu, fed through standard input.
#include "menu.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The exact text chooseMenu prints each time it asks, byte for byte; the test below pins its
// length at 89 bytes.
const std::string kMenu =
    "Running choices :\n0 : pass through\n1 : OpenCV\n2 :\xC2\xA0HW accelerated CV\n"
    "3 : getFPS\n4 : quit\n";

// Runs fn with the given text as standard input; returns what it wrote.
template <class Fn>
std::string with_input(const std::string& input, Fn fn) {
  std::istringstream in(input);
  // Points std::cin at the string's buffer. clear() drops eof or fail flags left by an earlier
  // run, which would otherwise stop every extraction. The saved buffer is put back afterwards so
  // later tests see the real input.
  std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  std::cin.rdbuf(saved);
  std::cin.clear();
  return out;
}

TEST(Menu, Text_Is89BytesWithANoBreakSpace) {
  EXPECT_EQ(std::string(kMenuText), kMenu);
  EXPECT_EQ(kMenu.size(), 89u);
}

TEST(Menu, ChooseMenu_AcceptsAndEchoes) {
  struct Case {
    const char* line;
    int choice;
  };
  // Leading blanks are skipped and text after the digits is ignored. The "4" case has no newline,
  // so the number ends at end of input.
  const Case cases[] = {{"2\n", 2}, {"0\n", 0}, {"   3 fps\n", 3}, {"4", 4}, {"\t1x\n", 1}};
  for (const Case& c : cases) {
    int got = -1;
    const std::string out = with_input(c.line, [&] { got = chooseMenu(); });
    EXPECT_EQ(got, c.choice) << c.line;
    EXPECT_EQ(out, kMenu + "You entered: " + std::to_string(c.choice) + "\n") << c.line;
  }
}

TEST(Menu, ChooseMenu_RejectsUntilValid) {
  int got = -1;
  // Each line is judged on its own. "5" is out of range, "abc" is not a number, the empty line is
  // rejected, "-1" is negative and the last is too large. Each rejected line costs one menu and
  // one message before "1" is accepted.
  const std::string out = with_input("5\nabc\n\n-1\n99999999999\n1\n", [&] { got = chooseMenu(); });
  EXPECT_EQ(got, 1);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += kMenu + "Invalid number, please try again\n";
  EXPECT_EQ(out, expected + kMenu + "You entered: 1\n");
}

// The unsigned extraction alone would wrap these into 4, 1 and 2.
TEST(Menu, ChooseMenu_NegativeNumbersAreInvalid_ButMinusZeroIsZero) {
  int got = -1;
  // Trailing text does not rescue a negative number, while "-0" is taken as 0.
  const std::string out =
      with_input("-4294967292\n-4294967295\n  -4294967294 x\n-0\n", [&] { got = chooseMenu(); });
  EXPECT_EQ(got, 0);
  std::string expected;
  for (int i = 0; i < 3; ++i) expected += kMenu + "Invalid number, please try again\n";
  EXPECT_EQ(out, expected + kMenu + "You entered: 0\n");
}

// Keeps each write it receives as one piece.
class WriteRecorder : public std::streambuf {
 public:
  // Holds one entry per xsputn call and a one-character entry per overflow call, so the test can
  // count the pieces each line was written in.
  std::vector<std::string> writes;

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    writes.emplace_back(text, static_cast<size_t>(count));
    return count;
  }
  // Stream buffers call overflow for single characters when they have no put area. eof is not
  // recorded, and returning c reports success.
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) writes.emplace_back(1, traits_type::to_char_type(c));
    return c;
  }
};

// The main loop prints on its own thread: a line written in pieces could be split
// by one of its messages.
TEST(Menu, ChooseMenu_WritesEachLineInOneWrite) {
  std::istringstream in("7\n2\n");
  WriteRecorder out;
  std::streambuf* saved_in = std::cin.rdbuf(in.rdbuf());
  std::streambuf* saved_out = std::cout.rdbuf(&out);
  const int got = chooseMenu();
  std::cout.rdbuf(saved_out);
  std::cin.rdbuf(saved_in);
  std::cin.clear();
  EXPECT_EQ(got, 2);
  // Each menu and each reply must arrive as a single write.
  EXPECT_EQ(out.writes, (std::vector<std::string>{kMenu, "Invalid number, please try again\n",
                                                  kMenu, "You entered: 2\n"}));
}

TEST(Menu, ChooseMenu_EndOfInputIsQuit) {
  int got = -1;
  // After "abc" is rejected, input ends. chooseMenu prints the menu once more and returns 4
  // without a "You entered" line.
  const std::string out = with_input("abc\n", [&] { got = chooseMenu(); });
  EXPECT_EQ(got, 4);
  EXPECT_EQ(out, kMenu + "Invalid number, please try again\n" + kMenu);
}

TEST(Menu, Thread_PublishesEveryChoiceUntilFour) {
  // threadChooseMenu works through the globals menuSelect and menuLock, so the test resets and
  // initialises them first and destroys the mutex at the end.
  menuSelect = 0;
  pthread_mutex_init(&menuLock, nullptr);
  // Runs the thread body on this thread with a null argument. It returns once 4 is published, so
  // the trailing "1" is left unread.
  const std::string out = with_input("2\n2\n3\n4\n1\n", [] { threadChooseMenu(nullptr); });
  EXPECT_EQ(menuSelect.load(), 4);
  std::string expected;
  for (const char* c : {"2", "2", "3", "4"}) expected += kMenu + "You entered: " + c + "\n";
  EXPECT_EQ(out, expected);  // the line after the 4 is never read
  pthread_mutex_destroy(&menuLock);
}

}  // namespace
