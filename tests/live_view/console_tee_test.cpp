/*
 * Tests the console tee, which is started on the writing ends of two pipes that stand in for
 * output and error, passes each write on to its own pipe and also hands it to a sink callback, per
 * stream. SetUp makes both pipes, each with a reader thread, then starts the tee with a sink that
 * appends to page_ under a mutex. finish stops the tee, then closes the writing ends so the
 * readers reach end of file, and joins the readers. The tests compare what the readers showed with
 * what the sink got: for separate streams, a large write, output after stop, and writers on two
 * threads.
 */
#include "live_view/console_tee.h"

#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using live_view::ConsoleTee;

// Output and error made of pipes: the tee takes their writing ends' descriptors over,
// as it takes descriptors 1 and 2 in the launcher. Readers drain the pipes (what the
// terminal shows) while the test writes; the sink collects what the page gets.
class ConsoleTeeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Pipe& pipe : pipes_) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      pipe.read_end = fds[0];
      pipe.write_end = fds[1];
      // The lambda keeps a reference to an element of the member array pipes_, so the Pipe it
      // reads into stays at the same address for the whole test. The loop ends when read returns 0
      // (end of file) or an error.
      pipe.reader = std::thread([&pipe] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe.read_end, buffer, sizeof buffer)) > 0)
          pipe.shown.append(buffer, size_t(n));
      });
    }
    ASSERT_TRUE(tee_.start(
        [this](ConsoleTee::Stream stream, const std::string& text) {
          // The lock keeps page_ consistent if the sink is ever called from more than one thread
          // at once.
          std::lock_guard<std::mutex> lock(mutex_);
          page_[stream == ConsoleTee::Stream::Out ? 0 : 1] += text;
        },
        pipes_[0].write_end, pipes_[1].write_end));
  }
  // Stops the tee, ends the pipes and waits until the readers have all.
  void finish() {
    tee_.stop();
    for (Pipe& pipe : pipes_) {
      ::close(pipe.write_end);
      pipe.reader.join();
      ::close(pipe.read_end);
    }
  }
  void TearDown() override {
    // A test that already called finish has joined its readers, so joinable() is false and the
    // pipes are not closed twice.
    if (pipes_[0].reader.joinable()) finish();
  }
  // Stream 0 is output and stream 1 is error, the same indices page_ uses; a short write fails the
  // test.
  void write_to(int stream, const std::string& text) {
    ASSERT_EQ(::write(pipes_[stream].write_end, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }

  struct Pipe {
    int read_end = -1;
    int write_end = -1;
    std::thread reader;
    std::string shown;
  };
  Pipe pipes_[2];
  ConsoleTee tee_;
  std::mutex mutex_;
  std::string page_[2];
};

// The two streams are interleaved here, yet each pipe and each page entry must hold only its own
// stream's text, in order.
TEST_F(ConsoleTeeTest, EachStreamGoesToItsOwnPlaceAndToThePage) {
  write_to(0, "You entered: 2\n");
  write_to(1, "live view: http://127.0.0.1:8080/\n");
  write_to(0, "cv hardware implementation running ! \n");
  finish();
  EXPECT_EQ(pipes_[0].shown, "You entered: 2\ncv hardware implementation running ! \n");
  EXPECT_EQ(pipes_[1].shown, "live view: http://127.0.0.1:8080/\n");
  EXPECT_EQ(page_[0], pipes_[0].shown);
  EXPECT_EQ(page_[1], pipes_[1].shown);
}

// 20000 numbered lines are far more than one 4096-byte read, and the writer is joined before
// finish, so stop must deliver everything already written.
TEST_F(ConsoleTeeTest, StopHandsOverEverythingWrittenBeforeIt) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
  std::thread writer([&] { write_to(0, big); });
  writer.join();
  finish();
  EXPECT_EQ(pipes_[0].shown, big);
  EXPECT_EQ(page_[0], big);
}

// "after" still reaches the pipe once the tee has stopped, but it must not reach the page.
TEST_F(ConsoleTeeTest, AfterStopOutputGoesStraightToItsPlace) {
  write_to(0, "before\n");
  tee_.stop();
  write_to(0, "after\n");
  finish();
  EXPECT_EQ(pipes_[0].shown, "before\nafter\n");
  EXPECT_EQ(page_[0], "before\n");
}

// Two threads write 2000 lines each at once; each stream must arrive complete and in its own order
// in both places.
TEST_F(ConsoleTeeTest, WritersOnSeveralThreadsLoseNothing) {
  std::thread out([this] {
    for (int i = 0; i < 2000; ++i) write_to(0, "o" + std::to_string(i) + "\n");
  });
  std::thread err([this] {
    for (int i = 0; i < 2000; ++i) write_to(1, "e" + std::to_string(i) + "\n");
  });
  out.join();
  err.join();
  finish();
  std::string expected_out;
  std::string expected_err;
  for (int i = 0; i < 2000; ++i) {
    expected_out += "o" + std::to_string(i) + "\n";
    expected_err += "e" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(pipes_[0].shown, expected_out);
  EXPECT_EQ(pipes_[1].shown, expected_err);
  EXPECT_EQ(page_[0], expected_out);
  EXPECT_EQ(page_[1], expected_err);
}

}  // namespace
