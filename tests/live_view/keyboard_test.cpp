#include "live_view/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A terminal made of a pipe: the keyboard takes the reading end's descriptor over, as
// it takes standard input in the launcher; the test types into the writing end and
// reads what the program would read from the descriptor.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    input_ = fds[0];
    terminal_ = fds[1];
    ASSERT_TRUE(keyboard_.start(input_));
  }
  void TearDown() override {
    keyboard_.stop();
    if (terminal_ >= 0) ::close(terminal_);
    ::close(input_);
  }

  void type(const std::string& text) {
    ASSERT_EQ(::write(terminal_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void end_terminal() {
    ::close(terminal_);
    terminal_ = -1;
  }
  // What the program reads until its input ends.
  std::string read_to_end() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(input_, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
  }
  // Reads exactly `size` bytes.
  std::string read_bytes(size_t size) {
    std::string text;
    char buffer[256];
    while (text.size() < size) {
      const ssize_t n = ::read(input_, buffer, std::min(sizeof buffer, size - text.size()));
      if (n <= 0) break;
      text.append(buffer, size_t(n));
    }
    return text;
  }

  live_view::Keyboard keyboard_;
  int input_ = -1;
  int terminal_ = -1;
};

TEST_F(KeyboardTest, AClickNeverLandsInsideATerminalLine) {
  type("hel");
  EXPECT_TRUE(keyboard_.type_choice(3));
  type("lo wor");
  EXPECT_TRUE(keyboard_.type_choice(1));
  type("ld\n2\n");
  EXPECT_EQ(read_bytes(16), "3\n1\nhello world\n");
  EXPECT_EQ(read_bytes(2), "2\n");
}

TEST_F(KeyboardTest, EndOfTheTerminalEndsTheInputAfterItsLastUnfinishedLine) {
  type("1\npartial");
  end_terminal();
  EXPECT_EQ(read_to_end(), "1\npartial");
  EXPECT_FALSE(keyboard_.type_choice(2));
}

TEST_F(KeyboardTest, StopEndsTheInputWhileTheTerminalIsStillOpen) {
  EXPECT_TRUE(keyboard_.type_choice(0));
  keyboard_.stop();
  EXPECT_EQ(read_to_end(), "0\n");
  EXPECT_FALSE(keyboard_.type_choice(4));
}

TEST_F(KeyboardTest, AFullInputDropsClicksButKeepsTheTerminalsLines) {
  // Nobody reads: fill the pipe with clicks until one is refused.
  int clicks = 0;
  while (keyboard_.type_choice(4)) ASSERT_LT(++clicks, 1 << 20);
  std::thread typing([this] { type("typed while full\n"); });
  const std::string text = read_bytes(size_t(clicks) * 2 + 17);
  typing.join();
  EXPECT_EQ(text.substr(text.size() - 17), "typed while full\n");
}

// Terminal lines in pieces of every size from one thread, clicks from two others:
// every line arrives whole, the terminal's in order.
TEST_F(KeyboardTest, LinesStayWholeUnderConcurrentClicks) {
  constexpr int kLines = 300;
  constexpr int kClicks = 300;
  std::atomic<int> accepted{0};
  std::thread terminal([this] {
    std::string all;
    for (int i = 0; i < kLines; ++i) all += "terminal line " + std::to_string(i) + "\n";
    for (size_t at = 0, piece = 1; at < all.size(); at += piece, piece = piece % 7 + 1)
      type(all.substr(at, piece));
    end_terminal();
  });
  std::vector<std::thread> clickers;
  for (int t = 0; t < 2; ++t)
    clickers.emplace_back([this, t, &accepted] {
      for (int i = 0; i < kClicks; ++i)
        if (keyboard_.type_choice((i + t) % 5)) ++accepted;
    });
  const std::string text = read_to_end();
  terminal.join();
  for (auto& clicker : clickers) clicker.join();

  int next_line = 0;
  int clicks = 0;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (line.size() == 1 && line[0] >= '0' && line[0] <= '4') {
      ++clicks;
    } else {
      ASSERT_EQ(line, "terminal line " + std::to_string(next_line)) << "in:\n" << text;
      ++next_line;
    }
  }
  EXPECT_EQ(start, text.size());
  EXPECT_EQ(next_line, kLines);
  EXPECT_EQ(clicks, accepted.load());
}

}  // namespace
