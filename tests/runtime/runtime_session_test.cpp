// One whole use of the runtime on the emulated board, as the program makes it:
// open the driver, register the devices, map the frames, allocate, translate,
// trace, and close everything; the driver sees exactly the requests it should.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "cf_pthread.h"
#include "emu/kernel/fbpool.h"
#include "runtime_fixture.h"
#include "sds_lib.h"
#include "sds_trace_linux.h"
#include "xlnk-perf.h"

namespace {

using fctest::field;

// Length in bytes of each frame-buffer frame and of the one allocated buffer. The allocation block
// sent to the driver carries it as its first word.
constexpr unsigned kFrameBytes = 1843200;

// Pairs a device number with its physical base. Each window is registered with size 0x10000 and
// mapped through its numbered device. It is expected back in the same order, in both the register
// blocks and the unregister blocks.
struct Window {
  unsigned number;
  unsigned base;
};
constexpr Window kWindows[] = {{2, 0x80400000}, {3, 0x80410000}, {4, 0x83C00000}};

class Session : public fctest::RuntimeOnBoard {
 protected:
  // Each test works in a new temporary directory, so the trace file that sds_trace_cleanup writes
  // lands there.
  void SetUp() override {
    fctest::RuntimeOnBoard::SetUp();
    char pattern[] = "/tmp/fc-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  // The trace file is removed first because rmdir only removes an empty directory. Moving to /
  // lets the directory itself go.
  void TearDown() override {
    std::remove(SDS_TRACE_FILE);
    EXPECT_EQ(chdir("/"), 0);
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

// Expected requests, in call order: three registrations, then an all-zero block, then an
// allocation and its free, then three unregistrations, then a final all-zero block.
TEST_F(Session, OpenMapAllocateTraceClose) {
  // Open.
  cf_context_init();
  // Maps the timer page. It is one of the two resources still held when the test ends.
  xlnkCounterMap();
  // On this board no /dev/xlnk_reg_done marker exists, so the open returns 0. The shell log
  // records a check for the marker, followed by the command that registers the devices and creates
  // it.
  ASSERT_EQ(cf_xlnk_open(1), 0);
  for (const Window& w : kWindows)
    ASSERT_EQ(xlnkDevRegister("fpga-xlnk-eng", w.number, w.base, 0x10000, 0, 0, 0, 0), 0);
  ASSERT_EQ(cf_xlnk_init(1), 0);
  ASSERT_NE(cf_get_current_context(), nullptr);
  void* windows[3];
  for (int i = 0; i < 3; ++i) {
    // Each window is mapped by its device number and base. Failure shows as MAP_FAILED, not null.
    windows[i] = xlnkUioMap(static_cast<int>(kWindows[i].number), kWindows[i].base, 0x10000);
    ASSERT_NE(windows[i], MAP_FAILED);
  }

  // Use.
  uint8_t* frames[3];
  for (int i = 0; i < 3; ++i) {
    // A null third argument makes the runtime create its own mapping of each pool frame.
    frames[i] =
        static_cast<uint8_t*>(sds_mmap(emu::Fbpool::frame_physical(i), kFrameBytes, nullptr));
    ASSERT_NE(frames[i], nullptr);
  }
  auto* buffer = static_cast<uint8_t*>(sds_alloc(kFrameBytes));
  ASSERT_NE(buffer, nullptr);
  // Copied by value, so the buffer's physical address and id stay readable after sds_free empties
  // the driver's list.
  const emu::XlnkDriver::Buffer kernel = driver().buffers().at(0);
  // 1280*2*360 + 640*2 = 922880 bytes into frame 1, which lies inside its 1843200 bytes. The
  // result must be frame 1's physical base plus 922880.
  EXPECT_EQ(xlnkGetBufPhyAddr(frames[1] + 1280 * 2 * 360 + 640 * 2),
            emu::Fbpool::frame_physical(1) + 1280 * 2 * 360 + 640 * 2);
  // The last two bytes of the buffer translate to the kernel buffer's physical address plus
  // 1843198, so the translation covers the whole length.
  EXPECT_EQ(xlnkGetBufPhyAddr(buffer + kFrameBytes - 2), kernel.physical + kFrameBytes - 2);
  sds_trace(1, EVENT_START);
  sds_trace(1, EVENT_STOP);
  sds_trace_cleanup();
  // Two events at 16 bytes each (the layout the trace test's record helper builds) give a 32-byte
  // file.
  FILE* trace = std::fopen(SDS_TRACE_FILE, "rb");
  ASSERT_NE(trace, nullptr);
  std::fseek(trace, 0, SEEK_END);
  EXPECT_EQ(std::ftell(trace), 32);
  std::fclose(trace);

  // Close.
  for (uint8_t* frame : frames) EXPECT_EQ(sds_munmap(frame), 0);
  EXPECT_EQ(sds_free(buffer), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(xlnkUioUnMap(windows[i], 0x10000), 0);
  for (const Window& w : kWindows) EXPECT_EQ(xlnkDevUnregister(w.base), 0);
  // Closing last leaves the handle back at -1 and the marker file gone, as checked below.
  EXPECT_EQ(xlnkClose(1, 0), 0);

  // What the driver received, block by block.
  const auto sent = ioctls();
  // Codes are compared only as values. Every block the runtime sends is 88 bytes long.
  const unsigned long expected[] = {0xC0045810, 0xC0045810, 0xC0045810, 0xC0045865, 0xC0045802,
                                    0xC0045803, 0xC0045812, 0xC0045812, 0xC0045812, 0xC0045864};
  ASSERT_EQ(sent.size(), std::size(expected));
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].address, expected[i]) << i;
    EXPECT_EQ(sent[i].bytes.size(), 88u) << i;
  }
  // A register block holds the base at 0 and the size at 4, zero words from 8 through 36, the name
  // as a terminated string from 40, and the device number at 72. The matching unregister block,
  // three places later, carries only the base at 0.
  for (int i = 0; i < 3; ++i) {
    const auto& block = sent[i].bytes;
    EXPECT_EQ(field(block, 0), kWindows[i].base);
    EXPECT_EQ(field(block, 4), 0x10000u);
    for (uint32_t offset = 8; offset < 40; offset += 4) EXPECT_EQ(field(block, offset), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[40])), "fpga-xlnk-eng");
    EXPECT_EQ(field(block, 72), kWindows[i].number);
    EXPECT_EQ(field(sent[6 + i].bytes, 0), kWindows[i].base);
  }
  EXPECT_EQ(sent[3].bytes, std::vector<uint8_t>(88, 0));
  // Word 12 is 1 here, the same value the buffer-table test sees for xlnkAllocBuf. That test sees
  // 0 for a plain internal allocation.
  EXPECT_EQ(field(sent[4].bytes, 0), kFrameBytes);
  EXPECT_EQ(field(sent[4].bytes, 12), 1u);
  // The free names the buffer by the id the driver gave it at allocation.
  EXPECT_EQ(field(sent[5].bytes, 0), kernel.id);
  EXPECT_EQ(sent[9].bytes, std::vector<uint8_t>(88, 0));

  // Shell commands in order: check for the marker, register and create the marker only if it is
  // absent, and remove it at close.
  std::vector<std::string> shell;
  for (const auto& e : board_->log().of_kind(emu::EventKind::Shell)) shell.push_back(e.text);
  EXPECT_EQ(shell,
            (std::vector<std::string>{"test -f /xlnk_reg_done",
                                      "test ! -f /xlnk_reg_done && mdev -s && touch /xlnk_reg_done",
                                      "rm /xlnk_reg_done"}));

  // Nothing is left but /dev/mem, which stays open, and the timer page.
  EXPECT_TRUE(driver().buffers().empty());
  // Every device is unregistered, and the device node for window 4 no longer exists.
  EXPECT_TRUE(driver().devices().empty());
  EXPECT_FALSE(board_->files().exists("/dev/uio4"));
  EXPECT_FALSE(board_->files().exists("/xlnk_reg_done"));
  EXPECT_EQ(xlnkFileHandle, -1);
  // One open file and one live mapping remain: /dev/mem and the timer page.
  EXPECT_EQ(board_->files().open_count(), 1u);
  EXPECT_EQ(board_->memory().live_mappings(), 1u);
  // Every slot of the buffer table is emptied again.
  for (int slot = 0; slot < XLNK_BUF_TABLE_SIZE; ++slot) EXPECT_EQ(xlnkBufPool[slot], nullptr);
}

// A marker left by an earlier run: nothing is registered, yet the windows map.
TEST_F(Session, MarkerPresent_SkipsRegistration_ButTheWindowsStillMap) {
  // A board where the marker already exists. The open returns 1, no request reaches the driver,
  // and each window still maps and unmaps.
  build(emu::BoardBuilder().marker_present());
  EXPECT_EQ(cf_xlnk_open(0), 1);
  for (const Window& w : kWindows) {
    void* window = xlnkUioMap(static_cast<int>(w.number), w.base, 0x10000);
    EXPECT_NE(window, MAP_FAILED);
    xlnkUioUnMap(window, 0x10000);
  }
  EXPECT_TRUE(ioctls().empty());
}

}  // namespace
