// Frame-buffer discovery: the physical address in each frame-buffer attribute, as the
// module writes it and as a damaged attribute might read.
#include "demo.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/kernel/fbpool.h"

namespace {

class FramebufferAddress : public testing::Test {
 protected:
  void SetUp() override { board_ = emu::BoardBuilder().no_input().build(); }
  void attribute(unsigned index, const std::string& text) {
    board_->files().add(emu::Fbpool::kAttributePrefix + std::to_string(index),
                        std::make_shared<emu::RegularFile>(text));
  }
  // The result, and what it printed.
  std::pair<int, std::string> read(unsigned index) {
    testing::internal::CaptureStdout();
    const int result = getFramebufferPhysAddr(index);
    std::fflush(stdout);
    return {result, testing::internal::GetCapturedStdout()};
  }

  std::unique_ptr<emu::Board> board_;
};

TEST_F(FramebufferAddress, AttributeText_GivesTheAddressOrMinusOne) {
  struct Case {
    const char* text;
    int address;
  };
  const Case cases[] = {
      {"0x1F000000", 0x1F000000},
      {"1f000000\n", 0x1F000000},
      {"0x1f3c2000\n", 0x1F3C2000},  // only the first 10 bytes are read
      {" \t0X12 junk", 0x12},
      {"+1F000000", 0x1F000000},
      {"0x", 0},           // a lone "0x" is the number 0
      {"0xFFFFFFFE", -2},  // the top of the 32-bit range
      {"zzz", -1},         // nothing parses
      {"", -1},            // nothing to read
      {"-10000000", -1},   // no negative address, nor its wrap-around
      {"1000000000", -1},  // ten digits: more than 32 bits
      {"-0x1", -1},
  };
  for (const Case& c : cases) {
    attribute(1, c.text);
    const auto [address, printed] = read(1);
    EXPECT_EQ(address, c.address) << '"' << c.text << '"';
    EXPECT_EQ(printed, "") << '"' << c.text << '"';
  }
}

TEST_F(FramebufferAddress, MissingAttributeOrBadIndex_PrintAndGiveMinusOne) {
  attribute(0, "0x1F000000\n");
  EXPECT_EQ(read(2), std::make_pair(-1, std::string("ERROR: could not open \"/fbpool\"...\n")));
  EXPECT_EQ(read(3), std::make_pair(-1, std::string("ERROR: 3 is a bad frame number\n")));
  EXPECT_EQ(read(4294967295u),
            std::make_pair(-1, std::string("ERROR: 4294967295 is a bad frame number\n")));
  EXPECT_EQ(board_->files().open_count(), 0u);
}

}  // namespace
