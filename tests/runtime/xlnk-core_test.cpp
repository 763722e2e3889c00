// The driver handle, registration, cache requests and the signal handler.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "emu/io/hdmi_source.h"
#include "runtime_fixture.h"
#include "support/emulation.h"

namespace {

using fctest::field;

// Adds nothing to RuntimeOnBoard: the tests drive the runtime's globals directly and check the
// emulated board through board_, driver() and ioctls().
class KernelInterface : public fctest::RuntimeOnBoard {};

// The usage count is -1 when closed, 0 with one user and 1 with two; the driver is initialised
// once however many users open, and the second close, not the first, drops the handle and the
// marker.
TEST_F(KernelInterface, OpenRegisterInitClose_FollowTheMarker) {
  EXPECT_EQ(cf_xlnk_open(0), 0);  // no marker: register
  EXPECT_GE(xlnkFileHandle, 0);
  EXPECT_EQ(xlnkUsageCount, 0);
  EXPECT_EQ(xlnkDevRegister("fpga-xlnk-eng", 2, 0x80400000, 0x10000, 0, 0, 0, 0), 0);
  EXPECT_FALSE(board_->files().exists("/dev/uio2"));
  EXPECT_EQ(cf_xlnk_init(1), 0);
  EXPECT_TRUE(board_->files().exists("/dev/uio2"));
  EXPECT_TRUE(board_->files().exists("/xlnk_reg_done"));
  EXPECT_EQ(driver().init_count(), 1);

  // A second user finds the marker and shares the handle.
  const int handle = xlnkFileHandle;
  EXPECT_EQ(cf_xlnk_open(0), 1);
  EXPECT_EQ(xlnkFileHandle, handle);
  // The guarded command's test fails while the marker exists, so its exit status 1 comes back in
  // wait-status form, 1 << 8 = 256, and the driver's init count stays at 1.
  EXPECT_EQ(cf_xlnk_init(0), 1 << 8);  // the marker exists: the shell's status
  EXPECT_EQ(driver().init_count(), 1);

  // With two users the first close only lowers the count and leaves the handle open for the other.
  EXPECT_EQ(xlnkClose(0, 0), 0);
  EXPECT_EQ(xlnkFileHandle, handle);
  EXPECT_EQ(xlnkClose(0, 0), 0);
  EXPECT_EQ(xlnkFileHandle, -1);
  EXPECT_EQ(xlnkUsageCount, -1);
  EXPECT_EQ(driver().reset_count(), 2);
  EXPECT_FALSE(board_->files().exists("/xlnk_reg_done"));
  EXPECT_EQ(board_->files().open_count(), 0u);
  const auto shell = board_->log().of_kind(emu::EventKind::Shell);
  // Only the first open's check, the first init's scan and the final close's removal of the marker
  // are pinned here.
  ASSERT_EQ(shell.size(), 6u);
  EXPECT_EQ(shell[0].text, "test -f /xlnk_reg_done");
  EXPECT_EQ(shell[1].text, "test ! -f /xlnk_reg_done && mdev -s && touch /xlnk_reg_done");
  EXPECT_EQ(shell[5].text, "rm /xlnk_reg_done");
}

// Without the driver the open fails and leaves the handle and count at their closed value, -1, and
// a close in that state still returns 0.
TEST_F(KernelInterface, NoDriver_OpenFails_AndCanBeTriedAgain) {
  build(emu::BoardBuilder().no_xlnk());
  EXPECT_EQ(cf_xlnk_open(0), -1);
  EXPECT_EQ(xlnkFileHandle, -1);
  EXPECT_EQ(xlnkUsageCount, -1);
  EXPECT_EQ(xlnkClose(0, 0), 0);
}

// An open with argument 1 empties the buffer table, clearing the entry planted in slot 150, and
// installs the runtime's handler for the three termination signals.
TEST_F(KernelInterface, FirstOpen_ClearsTheTable_AndInstallsTheHandler) {
  int region = 0;
  xlnkBufPool[150] = &region;
  EXPECT_EQ(cf_xlnk_open(1), 0);
  EXPECT_EQ(xlnkBufPool[150], nullptr);
  for (int signal : {SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    EXPECT_EQ(action.sa_handler, xlnk_exception_handler) << signal;
  }
  // A fault is told from a fault signal that was sent by what the handler is given.
  struct sigaction segv {};
  struct sigaction bus {};
  sigaction(SIGSEGV, nullptr, &segv);
  sigaction(SIGBUS, nullptr, &bus);
  // With SA_SIGINFO set the three-argument handler is the live member, so that member is what
  // SIGSEGV and SIGBUS are compared on.
  EXPECT_NE(segv.sa_flags & SA_SIGINFO, 0);
  EXPECT_NE(segv.sa_handler, SIG_DFL);
  EXPECT_EQ(bus.sa_sigaction, segv.sa_sigaction);
}

// A close with argument 1 frees the allocated buffer and the frame mapped at a fresh address, but
// the region the caller handed to xlnk_mmap2 stays mapped, so writing to it afterwards does not
// fault.
TEST_F(KernelInterface, FirstClose_FreesEveryBuffer_ButNotTheCallersMemory) {
  open_driver();
  void* buffer = xlnkAllocBuf(4096);
  void* frame = xlnk_mmap2(0x01000000, 4096, nullptr);
  auto* own = static_cast<int*>(
      mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(xlnk_mmap2(0x01001000, 4096, own), nullptr);
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(frame, nullptr);
  const size_t live = board_->memory().live_mappings();
  EXPECT_EQ(xlnkClose(1, 0), 0);
  for (int slot = 1; slot < XLNK_BUF_TABLE_SIZE; ++slot) EXPECT_EQ(xlnkBufPool[slot], nullptr);
  EXPECT_TRUE(driver().buffers().empty());
  EXPECT_EQ(board_->memory().live_mappings(), live - 2);
  *own = 5;  // still mapped
  munmap(own, 4096);
}

TEST_F(KernelInterface, Registration_SendsTheBlocksFieldByField) {
  open_driver();
  board_->log().clear();
  EXPECT_EQ(xlnkDevRegister("fpga-xlnk-eng", 4, 0x83C00000, 0x10000, 1, 2, 3, 4), 0);
  EXPECT_EQ(xlnkDmaRegister("dma-engine", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13), 0);
  EXPECT_EQ(xlnkDevUnregister(0x83C00000), 0);
  EXPECT_EQ(xlnkDmaUnregister(0x83C00000), -1);  // already gone
  const auto sent = ioctls();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].address, 0xC0045810u);
  // The device block is 88 bytes: base, size and the four extra values as 32-bit words from offset
  // 0, the name from offset 40, and the second argument as a byte at offset 72, the rest zero.
  std::vector<uint8_t> dev(88, 0);
  const uint32_t words[] = {0x83C00000, 0x10000, 1, 2, 3, 4};
  std::memcpy(dev.data(), words, sizeof words);
  std::memcpy(dev.data() + 40, "fpga-xlnk-eng", 13);
  dev[72] = 4;
  EXPECT_EQ(sent[0].bytes, dev);
  EXPECT_EQ(sent[1].address, 0xC0045811u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[1].bytes.data())), "dma-engine");
  // The fourteen numbers follow as 32-bit words from offset 32, so argument i lands at 32 + 4 * i,
  // the last one, 13, at offset 84.
  for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(field(sent[1].bytes, 32 + 4 * i), i);
  EXPECT_EQ(sent[2].address, 0xC0045812u);
  EXPECT_EQ(field(sent[2].bytes, 0), 0x83C00000u);
  // The DMA unregister goes out with the same request code as the device unregister and gets -1
  // because that base is already gone.
  EXPECT_EQ(sent[3].address, 0xC0045812u);
  const auto engines = driver().dma_engines();
  ASSERT_EQ(engines.size(), 1u);
  EXPECT_EQ(engines[0].values[13], 13u);
}

// Flush and invalidate reach the driver as operations 0 and 1 with address and length unchanged;
// the two dmabuf requests follow them as the third and fourth requests.
TEST_F(KernelInterface, CacheAndDmabufRequests) {
  open_driver();
  xlnkFlushCache(0x10000000, 4096);
  xlnkInvalidateCache(0x10001000, 64);
  EXPECT_EQ(xlnk_register_dmabuf(nullptr, 9), 0);
  EXPECT_EQ(xlnk_unregister_dmabuf(nullptr, 9), 0);
  const auto ops = driver().cache_ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].physical, 0x10000000u);
  EXPECT_EQ(ops[0].length, 4096u);
  EXPECT_EQ(ops[0].operation, 0u);
  EXPECT_EQ(ops[1].operation, 1u);
  const auto dmabufs = driver().dmabufs();
  ASSERT_EQ(dmabufs.size(), 2u);
  EXPECT_TRUE(dmabufs[0].registering);
  EXPECT_FALSE(dmabufs[1].registering);
  EXPECT_EQ(dmabufs[1].handle, 9);
  const auto sent = ioctls();
  EXPECT_EQ(sent[2].address, 0xC0045804u);
  EXPECT_EQ(sent[3].address, 0xC0045805u);

  xlnkClose(0, 0);  // the handle is gone: the requests fail
  // With no handle each request fails with status -1, which shows only as an error line on stderr.
  testing::internal::CaptureStderr();
  xlnkFlushCache(0x10000000, 4096);
  xlnkInvalidateCache(0x10000000, 4096);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: ioctl_status = -1 Failed to flush cache\n"
            "ERROR: ioctl_status = -1 Failed to invalidate cache\n");
}

// The signal handler hands the exit to a normal context: the message, status 255
// and the stop hook, whether the main thread is busy or blocked.
void stop_hook() {
  // Runs only through the atexit handlers, so seeing it after the message shows the process ended
  // through exit, not _exit or death by the signal.
  std::fputs("stop hook ran\n", stderr);
}

// The hook is registered before the open, and a failed open aborts, so a setup failure cannot pass
// for the expected exit with status 255.
void open_then(void (*body)()) {
  std::atexit(stop_hook);
  if (cf_xlnk_open(1) < 0) std::abort();
  body();
}

class SignalExit : public fctest::RuntimeOnBoard {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, fctest::fresh_process_death_test_style());
    fctest::RuntimeOnBoard::SetUp();
    // The dying process is a fork: with no board thread running, it may start the
    // runtime's exit thread even where a fork of a threaded process cannot start
    // threads (under user-mode emulation).
    board_->component<emu::HdmiSource>()->stop_pacing();
  }
};

// The volatile counter keeps the endless loop from being optimised away, so the main thread never
// returns and the exit has to come from the handler.
TEST_F(SignalExit, Interrupt_WhileBusy) {
  EXPECT_EXIT(open_then([] {
                raise(SIGINT);
                for (volatile unsigned long i = 0;; i = i + 1) {
                }
              }),
              testing::ExitedWithCode(255), "^Application Terminated by User\nstop hook ran\n$");
}

// The pipe's write end stays open, so the read blocks and never returns 0; only the runtime's exit
// can end it.
TEST_F(SignalExit, Terminate_WhileBlockedInRead) {
  EXPECT_EXIT(open_then([] {
                int fds[2];
                if (pipe(fds) != 0) std::abort();
                kill(getpid(), SIGTERM);
                char byte;
                while (read(fds[0], &byte, 1) != 0) {
                }
              }),
              testing::ExitedWithCode(255), "^Application Terminated by User\nstop hook ran\n$");
}

// Writing a PROT_NONE page raises a real SIGSEGV, which the SA_SIGINFO handler tells apart from a
// sent signal and reports as an illegal access.
TEST_F(SignalExit, IllegalAccess) {
  EXPECT_EXIT(open_then([] {
                auto* guard = static_cast<volatile int*>(
                    mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
                *guard = 1;
              }),
              testing::ExitedWithCode(255),
              "^ERROR: application performed illegal memory access and is being "
              "terminated\nstop hook ran\n$");
}

// SIGUSR1 is neither a termination signal nor a fault, so the handler prints only the generic
// text; pause keeps the main thread idle until the exit arrives.
TEST_F(SignalExit, OtherSignal_SaysExit) {
  EXPECT_EXIT(open_then([] {
                xlnk_exception_handler(SIGUSR1);
                for (;;) pause();
              }),
              testing::ExitedWithCode(255), "^Exit\nstop hook ran\n$");
}

}  // namespace
