// The register-window map on an emulated board.
#include "xillinio.h"

#include <gtest/gtest.h>

#include "emu/board_builder.h"

namespace {

using emu::BoardBuilder;
using emu::EventKind;

// releaseAll is static, so TearDown frees the mappings and descriptor after every test and no
// window carries into the next one.
class XilLinIo : public testing::Test {
 protected:
  void TearDown() override { xil_lin_io::releaseAll(); }
};

TEST_F(XilLinIo, SecondMappingOfABase_AlreadyMapped) {
  auto board = BoardBuilder().build();
  xil_lin_io map;
  testing::internal::CaptureStdout();
  EXPECT_EQ(map.mapAddAddr(0x43000000, 0x10000), 0);
  // A second mapping of the same base returns 1 and prints "Already mapped" but keeps a single
  // entry, so printMap adds just one line.
  EXPECT_EQ(map.mapAddAddr(0x43000000, 0x10000), 1);
  map.printMap();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Already mapped\nphysAddr : 0x43000000 virtAddr : 0x", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

TEST_F(XilLinIo, PrintMap_AscendingByPhysicalBase) {
  auto board = BoardBuilder().build();
  xil_lin_io map;
  for (unsigned base : {0x41210000u, 0x43C00000u, 0x43C10000u, 0x43000000u})
    ASSERT_EQ(map.mapAddAddr(base, 0x10000), 0);
  testing::internal::CaptureStdout();
  map.printMap();
  const std::string out = testing::internal::GetCapturedStdout();
  std::string expected;
  for (unsigned base : {0x41210000u, 0x43000000u, 0x43C00000u, 0x43C10000u}) {
    char line[96];
    // The virtual address is printed as an unsigned long in hex, at least eight digits, followed
    // by the size in decimal.
    std::snprintf(line, sizeof line, "physAddr : 0x%08x virtAddr : 0x%08lx sizeByte : 65536\n",
                  base, static_cast<unsigned long>(map.getVirtAddr(base)));
    expected += line;
  }
  EXPECT_EQ(out, expected);
}

TEST_F(XilLinIo, GetVirtAddr_ExactBaseOnly) {
  auto board = BoardBuilder().build();
  xil_lin_io map;
  ASSERT_EQ(map.mapAddAddr(0x43000000, 0x10000), 0);
  EXPECT_NE(map.getVirtAddr(0x43000000), 0u);
  // Lookup matches only an exact base: an address inside a mapped window and an unmapped base both
  // give 0.
  EXPECT_EQ(map.getVirtAddr(0x43000004), 0u);
  EXPECT_EQ(map.getVirtAddr(0x43C20000), 0u);
}

TEST_F(XilLinIo, RegisterAccess_ReachesTheWindow) {
  auto board = BoardBuilder().log_events().build();
  xil_lin_io map;
  ASSERT_EQ(map.mapAddAddr(0x43C10000, 0x10000), 0);
  // The static accessors take a physical base plus an offset; the log records the physical sum
  // 0x43C10014.
  xil_lin_io::Xil_Out32(0x43C10000, 0x14, 0x20C4);
  EXPECT_EQ(xil_lin_io::Xil_In32(0x43C10000, 0x14), 0x20C4u);
  const auto writes = board->log().of_kind(EventKind::RegWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 0x43C10014u);
}

TEST_F(XilLinIo, Failures_MessagesAndNothingRecorded) {
  {
    // When the device file cannot be opened, mapping returns 1 and prints the message.
    auto board = BoardBuilder().refuse_dev_mem().build();
    xil_lin_io map;
    testing::internal::CaptureStdout();
    EXPECT_EQ(map.mapAddAddr(0x43000000, 0x10000), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Couldn't open /dev/mem\n");
  }
  auto board = BoardBuilder().build();
  xil_lin_io map;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // A zero size and a base the emulated board refuses both fail with the same message on stdout.
  // Anything written to stderr is dropped.
  EXPECT_EQ(map.mapAddAddr(0x43000000, 0), 1);
  EXPECT_EQ(map.mapAddAddr(0x60000000, 0x10000), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "VirtualAddress mapping for absolute memory access failed.\n"
            "VirtualAddress mapping for absolute memory access failed.\n");
  EXPECT_EQ(map.getVirtAddr(0x43000000), 0u);
  // The descriptor stayed open: the next mapping needs no new open.
  board->log().enable(true);
  EXPECT_EQ(map.mapAddAddr(0x43000000, 0x10000), 0);
  EXPECT_TRUE(board->log().of_kind(EventKind::Open).empty());
}

TEST_F(XilLinIo, ReleaseAllThenDestructor_ReleaseOnce) {
  auto board = BoardBuilder().log_events().build();
  {
    xil_lin_io map;
    for (unsigned base : {0x41210000u, 0x43000000u}) ASSERT_EQ(map.mapAddAddr(base, 0x10000), 0);
    // releaseAll unmaps both windows and closes the descriptor. The destructor at the end of the
    // block then finds nothing left, giving two unmaps and one close in total.
    xil_lin_io::releaseAll();
  }
  EXPECT_EQ(board->log().of_kind(EventKind::Munmap).size(), 2u);
  EXPECT_EQ(board->log().of_kind(EventKind::Close).size(), 1u);
  EXPECT_EQ(board->memory().live_mappings(), 0u);
  EXPECT_EQ(board->files().open_count(), 0u);
}

}  // namespace
