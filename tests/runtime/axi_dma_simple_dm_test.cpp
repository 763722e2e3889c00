// The simple DMA data mover on the emulated engines and accelerator: the register
// sequence of a transfer, the byte count, cache maintenance, the busy channels and
// a buffer the runtime does not know.
#include "axi_dma_simple_dm.h"

#include <sys/mman.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/clock.h"
#include "emu/kernel/fbpool.h"
#include "emu/register_window.h"
#include "runtime_fixture.h"
#include "sds_lib.h"
#include "support/emulation.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The byte count of one frame, 0x1c2000 in hex, which is the value every full-frame transfer
// writes to a length register below; frame 1's physical address lies exactly this far past frame
// 0's: 0x1f000000 + 0x1c2000 = 0x1f1c2000.
constexpr unsigned kFrameBytes = 1843200;

// Fixture that brings up the emulated board with two engines, one used only for sending and one
// only for receiving, each wrapped in a port whose only operation is the simple mover's send or
// receive.
class DmaMover : public fctest::RuntimeOnBoard {
 protected:
  // The death-test style comes from the fixture library and is set before the base setup, so it is
  // in place before any EXPECT_EXIT runs.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, fctest::fresh_process_death_test_style());
    RuntimeOnBoard::SetUp();
  }
  // Ports are closed only while the send engine is still mapped; tests that close the ports
  // themselves null virt_base so TearDown does not close them a second time.
  void TearDown() override {
    if (in_.engine->virt_base != nullptr) {
      cf_close_internal(&in_port_);
      cf_close_internal(&out_port_);
    }
  }
  // Registers and maps both engines, and maps frames 0 and 1 of the frame-buffer pool.
  void open(emu::BoardBuilder builder = emu::BoardBuilder()) {
    // open can run several times in one test, as in the cache-maintenance loop, so the kernel
    // interface and board are rebuilt each time and the started counters zeroed, which the
    // zero-length and no-memory tests then check.
    fctest::reset_kernel_interface();
    build(std::move(builder));
    in_.started = out_.started = 0;
    open_driver();
    // Registration comes before cf_xlnk_init and the port opens; the Registration test finds these
    // engines listed as devices 2 and 3 at their physical bases.
    ASSERT_EQ(axi_dma_simple_register(&feed_), 0);
    ASSERT_EQ(axi_dma_simple_register(&drain_), 0);
    ASSERT_EQ(cf_xlnk_init(0), 0);
    ASSERT_EQ(cf_open_internal(&in_port_), 0);
    ASSERT_EQ(cf_open_internal(&out_port_), 0);
    // Opening a port maps its engine's register window into virt_base; these checks show that both
    // mappings took.
    ASSERT_NE(feed_.virt_base, MAP_FAILED);
    ASSERT_NE(drain_.virt_base, MAP_FAILED);
    // Frames come from the frame-buffer pool through sds_mmap rather than sds_alloc; the cache
    // test shows that such mapped buffers get no cache maintenance.
    for (int i = 0; i < 2; ++i) {
      frames_[i] =
          static_cast<uint8_t*>(sds_mmap(emu::Fbpool::frame_physical(i), kFrameBytes, nullptr));
      ASSERT_NE(frames_[i], nullptr);
    }
  }
  // Writes three words to offset 0x28 of the adapter at 0x83C00000, the offset a CMD_REG port
  // writes to in the register-port tests. Without this start a programmed send stays busy, as the
  // busy test's emulator message says, so each transfer below is preceded by it.
  void start_accelerator() {
    fctest::RegisterWindow adapter(0x83C00000);
    for (uint32_t word : {0x00000000u, 0x00010000u, 0x00020000u}) adapter.write(0x28, word);
  }
  // EXPECT rather than ASSERT, so the helper always returns a handle and can run inside
  // EXPECT_EXIT; expected lets the refusal tests ask for status 5.
  cf_request_handle_t send(const void* buffer, unsigned length, int expected = 0) {
    cf_request_handle_t request = nullptr;
    EXPECT_EQ(cf_send_i(&in_port_, buffer, length, &request), expected);
    EXPECT_NE(request, nullptr);
    return request;
  }
  // Like send, but on the receive port; even a receive refused with status 5 must hand back a
  // non-null request to pass the check below.
  cf_request_handle_t receive(void* buffer, unsigned length, uint32_t* count, int expected = 0) {
    cf_request_handle_t request = nullptr;
    EXPECT_EQ(cf_receive_i(&out_port_, buffer, length, count, &request), expected);
    EXPECT_NE(request, nullptr);
    return request;
  }
  // Register accesses since the log was last cleared, as "R address" or
  // "W address=value".
  std::vector<std::string> accesses() const {
    std::vector<std::string> out;
    char line[48];
    // Entries are formatted in log order; ioctl entries keep their request code in the address
    // field and other kinds are skipped, so the cache test can see where the ioctls fall among
    // register accesses.
    for (const auto& e : board_->log().snapshot()) {
      if (e.kind == emu::EventKind::RegRead)
        std::snprintf(line, sizeof line, "R %08llx", static_cast<unsigned long long>(e.address));
      else if (e.kind == emu::EventKind::RegWrite)
        std::snprintf(line, sizeof line, "W %08llx=%x", static_cast<unsigned long long>(e.address),
                      e.value);
      else if (e.kind == emu::EventKind::Ioctl)
        std::snprintf(line, sizeof line, "ioctl %llx", static_cast<unsigned long long>(e.address));
      else
        continue;
      out.push_back(line);
    }
    return out;
  }

  // Send engine: device number 2, registers at 0x80400000 over 0x10000 bytes, unmapped until
  // opened. The two engines differ in their last field; the send engine is programmed at offsets
  // 0x00, 0x18 and 0x28 and polled at 0x04, the receive engine at 0x30, 0x48 and 0x58 and polled
  // at 0x34.
  axi_dma_simple_info_t feed_{2, 0x80400000, 0x10000, nullptr, 0};
  axi_dma_simple_info_t drain_{3, 0x80410000, 0x10000, nullptr, 1};
  // Each port refers to its engine; the fixture reads and writes their started and cache_maint
  // fields directly.
  axi_dma_simple_port_info_t in_{&feed_, 0, 1};
  axi_dma_simple_port_info_t out_{&drain_, 0, 1};
  // Slots follow the order the framework tests use: port info, open, close, by-reference
  // operation, transfer operation, vector operation and two more; here only the transfer slot is
  // filled.
  cf_port_t in_port_{&in_,
                     axi_dma_simple_open,
                     axi_dma_simple_close,
                     nullptr,
                     cf_op(axi_dma_simple_send_i),
                     nullptr,
                     nullptr,
                     nullptr};
  cf_port_t out_port_{&out_,
                      axi_dma_simple_open,
                      axi_dma_simple_close,
                      nullptr,
                      cf_op(axi_dma_simple_recv_i),
                      nullptr,
                      nullptr,
                      nullptr};
  uint8_t* frames_[2] = {};
  cf_request_info_t placeholder_{};  // what a request pointer holds before a call
};

using Lines = std::vector<std::string>;

TEST_F(DmaMover, Transfers_ControlAddressLength_StatusReadOnlyFromTheSecond) {
  open();
  start_accelerator();
  board_->log().clear();
  uint32_t count = 0;
  // A first transfer on a fresh channel writes control 1, address and length with no status read
  // beforehand; frame 0 sits at 0x1f000000 and frame 1 at 0x1f1c2000.
  cf_request_handle_t in = send(frames_[0], kFrameBytes);
  cf_request_handle_t out = receive(frames_[1], kFrameBytes, &count);
  EXPECT_EQ(accesses(), (Lines{"W 80400000=1", "W 80400018=1f000000", "W 80400028=1c2000",
                               "W 80410030=1", "W 80410048=1f1c2000", "W 80410058=1c2000"}));
  board_->log().clear();
  // The waits only read: the send reads its status, the receive reads its status and then its
  // length register, the read that supplies count.
  EXPECT_EQ(cf_wait(in), 0);
  EXPECT_EQ(cf_wait(out), 0);
  EXPECT_EQ(accesses(), (Lines{"R 80400004", "R 80410034", "R 80410058"}));
  EXPECT_EQ(count, kFrameBytes);

  // The accelerator must be started again for the second frame; from the second transfer on, each
  // channel's status is read before it is programmed.
  start_accelerator();
  board_->log().clear();
  in = send(frames_[0], kFrameBytes);
  out = receive(frames_[1], kFrameBytes, &count);
  EXPECT_EQ(accesses(),
            (Lines{"R 80400004", "W 80400000=1", "W 80400018=1f000000", "W 80400028=1c2000",
                   "R 80410034", "W 80410030=1", "W 80410048=1f1c2000", "W 80410058=1c2000"}));
  EXPECT_EQ(cf_wait(in), 0);
  EXPECT_EQ(cf_wait(out), 0);
}

TEST_F(DmaMover, ZeroLength_TouchesNoRegister_LeavesTheCount) {
  open();
  board_->log().clear();
  // count starts at 77 so an untouched count can be told apart from one set to zero.
  uint32_t count = 77;
  EXPECT_EQ(cf_wait(send(frames_[0], 0)), 0);
  EXPECT_EQ(cf_wait(receive(frames_[1], 0, &count)), 0);
  EXPECT_TRUE(accesses().empty());
  EXPECT_EQ(count, 77u);
  // A zero-length transfer never counts as started.
  EXPECT_EQ(in_.started, 0);
}

TEST_F(DmaMover, BufferInsideARegion_TranslatedWithItsOffset) {
  open();
  start_accelerator();
  board_->log().clear();
  uint32_t count = 0;
  // The output buffer is larger than the frame: the count says what came.
  cf_request_handle_t in = send(frames_[0] + 2560, kFrameBytes);
  cf_request_handle_t out = receive(frames_[1], kFrameBytes + 2560, &count);
  EXPECT_EQ(cf_wait(in), 0);
  EXPECT_EQ(cf_wait(out), 0);
  EXPECT_EQ(count, kFrameBytes);
  const auto lines = accesses();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], "W 80400018=1f000a00");
}

// Cache maintenance only for buffers the driver allocated cached, and only on ports
// that ask for it: a flush of the input before the send, an invalidate of the output
// after the receive, each over the transfer's range.
TEST_F(DmaMover, CacheMaintenance_OnlyForCachedBuffers) {
  struct Case {
    const char* what;
    int cache_maint;
    bool cached;
    bool mapped;
  };
  // Only the second case, sds_alloc buffers on a port with cache_maint 1, expects operations;
  // mapped frames, non-cacheable buffers and a port with maintenance off all expect none.
  const Case cases[] = {{"mapped frames", 1, false, true},
                        {"cached buffers", 1, true, false},
                        {"uncached buffers", 1, false, false},
                        {"cached buffers on a port without maintenance", 0, true, false}};
  for (const Case& c : cases) {
    // Each case rebuilds the board, which is why the ports are closed and virt_base nulled at the
    // end of the loop body.
    open();
    in_.cache_maint = out_.cache_maint = c.cache_maint;
    void* in_buffer = frames_[0];
    void* out_buffer = frames_[1];
    if (!c.mapped) {
      in_buffer = c.cached ? sds_alloc(kFrameBytes) : sds_alloc_non_cacheable(kFrameBytes);
      out_buffer = c.cached ? sds_alloc(kFrameBytes) : sds_alloc_non_cacheable(kFrameBytes);
    }
    // Physical addresses are taken before the transfer, to compare with those the cache operations
    // received.
    const unsigned in_physical = xlnkGetBufPhyAddr(in_buffer);
    const unsigned out_physical = xlnkGetBufPhyAddr(out_buffer);
    start_accelerator();
    board_->log().clear();
    uint32_t count = 0;
    cf_request_handle_t in = send(in_buffer, kFrameBytes);
    cf_request_handle_t out = receive(out_buffer, kFrameBytes, &count);
    EXPECT_EQ(cf_wait(in), 0);
    EXPECT_EQ(cf_wait(out), 0);
    const auto ops = driver().cache_ops();
    if (c.cache_maint != 0 && c.cached) {
      ASSERT_EQ(ops.size(), 2u) << c.what;
      EXPECT_EQ(ops[0].operation, 0u);  // flush
      EXPECT_EQ(ops[0].physical, in_physical);
      EXPECT_EQ(ops[0].length, kFrameBytes);
      EXPECT_EQ(ops[1].operation, 1u);  // invalidate
      EXPECT_EQ(ops[1].physical, out_physical);
      EXPECT_EQ(ops[1].length, kFrameBytes);
      // The first and last accesses are the same ioctl, with the length-register read just before
      // the last, so the invalidate follows the receive's byte-count read.
      const auto lines = accesses();
      EXPECT_EQ(lines.front(), "ioctl c0045818");  // before the engine is programmed
      EXPECT_EQ(lines.back(), "ioctl c0045818");   // after the byte count was read
      EXPECT_EQ(lines[lines.size() - 2], "R 80410058");
    } else {
      EXPECT_TRUE(ops.empty()) << c.what;
    }
    // Closing here and nulling virt_base keeps TearDown from closing the ports again after the
    // last case.
    cf_close_internal(&in_port_);
    cf_close_internal(&out_port_);
    in_.engine->virt_base = nullptr;
  }
}

// At 100 MHz a frame takes 9.216 ms; every clock reading moves time on by 0.1 ms.
class BusyMover : public DmaMover {
 protected:
  // Each clock reading advances 100000 units, 0.1 ms by the comment above, so a 9.216 ms frame
  // completes on about the 93rd reading; a transfer issued at once therefore finds its channel
  // busy. The board is opened and the accelerator started here.
  void SetUp() override {
    DmaMover::SetUp();
    clock_->set_step_per_read(100'000);
    open(emu::BoardBuilder().clock(clock_).fabric_clock(100));
    start_accelerator();
  }
  // Created as a member before SetUp runs, so it exists when SetUp passes it to the builder.
  std::shared_ptr<emu::SteppedClock> clock_ = std::make_shared<emu::SteppedClock>();
};

TEST_F(BusyMover, SendOnABusyChannel_Warns_WaitsForIdle_ThenProgramsIt) {
  uint32_t count = 0;
  cf_request_handle_t first_in = send(frames_[0], kFrameBytes);
  cf_request_handle_t first_out = receive(frames_[1], kFrameBytes, &count);
  board_->log().clear();
  CaptureStderr();
  // The send channel is still busy with the first frame: the send warns, polls status until idle,
  // then programs; the emulator's message appears because this frame is programmed before a new
  // start command.
  cf_request_handle_t second_in = send(frames_[0], kFrameBytes);
  EXPECT_EQ(GetCapturedStderr(),
            "WARNING: DMASIMPLE dma send arrived too soon. async pragma not supported for simple "
            "dma data mover\n"
            "emu: accelerator adapter: a stream was programmed before the accelerator was "
            "started; its DMA engine stays busy until a start command\n");
  const auto lines = accesses();
  // At least five lines: one or more busy status reads, then the idle read and the three writes.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[lines.size() - 4], "R 80400004");  // the read that found it idle
  EXPECT_EQ(lines[lines.size() - 3], "W 80400000=1");
  EXPECT_EQ(lines.back(), "W 80400028=1c2000");
  // The channel now carries the second frame, which needs a start and an output.
  start_accelerator();
  cf_request_handle_t second_out = receive(frames_[1], kFrameBytes, &count);
  // Waiting on all four frees them and shows each transfer completed.
  for (cf_request_handle_t request : {first_in, first_out, second_in, second_out})
    EXPECT_EQ(cf_wait(request), 0);
}

TEST_F(BusyMover, ReceiveOnABusyChannel_Refused_ItsWaitReportsTheLength) {
  uint32_t count = 0;
  cf_request_handle_t in = send(frames_[0], kFrameBytes);
  cf_request_handle_t out = receive(frames_[1], kFrameBytes, &count);
  board_->log().clear();
  CaptureStderr();
  uint32_t refused_count = 0;
  // The receive channel is still busy with the first frame, so this receive is refused with status
  // 5 after one status read, yet still returns a request.
  cf_request_handle_t refused = receive(frames_[1], kFrameBytes, &refused_count, 5);
  EXPECT_EQ(GetCapturedStderr(),
            "ERROR: DMASIMPLE dma recv arrived too soon. async pragma not supported for simple dma "
            "data mover\n");
  EXPECT_EQ(accesses(), (Lines{"R 80410034"}));  // no register written
  // Waiting on the refused request succeeds and sets its count to the full frame length, although
  // it programmed nothing.
  EXPECT_EQ(cf_wait(refused), 0);
  EXPECT_EQ(refused_count, kFrameBytes);
  EXPECT_EQ(cf_wait(in), 0);
  EXPECT_EQ(cf_wait(out), 0);
  EXPECT_EQ(count, kFrameBytes);
}

// No memory for a request: the message, status 5 with no request handed out, the
// context's status 5, and the engine untouched, for a send and a receive alike.
TEST_F(DmaMover, NoMemoryForARequest_Status5_NoRequest_EngineUntouched) {
  // request_allocations(0) leaves the board no request allocations, so send and receive fail
  // before touching an engine.
  open(emu::BoardBuilder().request_allocations(0));
  start_accelerator();
  board_->log().clear();
  // The calls run on a fresh thread, so the per-thread status they set to 5 is read in that
  // thread's own context and does not carry over to the main thread.
  fctest::on_new_thread([this] {
    uint32_t count = 77;
    // Both handles start at placeholder_ so the test can see the calls overwrite them with
    // nullptr.
    cf_request_handle_t sent = &placeholder_, received = &placeholder_;
    CaptureStderr();
    EXPECT_EQ(cf_send_i(&in_port_, frames_[0], kFrameBytes, &sent), 5);
    EXPECT_EQ(cf_receive_i(&out_port_, frames_[1], kFrameBytes, &count, &received), 5);
    EXPECT_EQ(GetCapturedStderr(),
              "ERROR: DMASIMPLE no mem for request alloc\n"
              "ERROR: DMASIMPLE no mem for request alloc\n");
    EXPECT_EQ(sent, nullptr);
    EXPECT_EQ(received, nullptr);
    EXPECT_EQ(cf_get_status(), 5);
    EXPECT_EQ(count, 77u);
  });
  EXPECT_TRUE(accesses().empty());
  EXPECT_EQ(in_.started, 0);
  EXPECT_EQ(out_.started, 0);
}

TEST_F(DmaMover, BufferOutsideTheTable_EndsTheProcess) {
  open();
  // An ordinary vector's storage has no entry in the runtime's buffer table.
  static std::vector<uint8_t> heap(64);
  // Anchored at both ends, so stderr must hold exactly this one line.
  const char* message =
      "^ERROR: DMASIMPLE could not find physical address for buffer - make sure the buffer is "
      "allocated with sds_alloc\n$";
  EXPECT_EXIT(send(heap.data(), 64), testing::ExitedWithCode(1), message);
  uint32_t count = 0;
  EXPECT_EXIT(receive(heap.data(), 64, &count), testing::ExitedWithCode(1), message);
}

TEST_F(DmaMover, Registration_AndWindows) {
  // Counted before open, so the engine windows and the frames can be told apart afterwards.
  const size_t before = board_->memory().live_mappings();
  open();
  const auto devices = driver().devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "fpga-xlnk-eng");
  EXPECT_EQ(devices[0].number, 2u);
  EXPECT_EQ(devices[0].physical, 0x80400000u);
  EXPECT_EQ(devices[1].number, 3u);
  EXPECT_EQ(devices[1].physical, 0x80410000u);
  // Closing the ports unmaps the two engine windows; only the two frame mappings made by open
  // remain.
  EXPECT_EQ(axi_dma_simple_close(&in_port_, nullptr), 0);
  EXPECT_EQ(axi_dma_simple_close(&out_port_, nullptr), 0);
  EXPECT_EQ(board_->memory().live_mappings(), before + 2);  // the two frames
  EXPECT_EQ(axi_dma_simple_unregister(&feed_), 0);
  EXPECT_EQ(axi_dma_simple_unregister(&drain_), 0);
  EXPECT_TRUE(driver().devices().empty());
  // The ports are already closed, so virt_base is nulled to make TearDown skip them.
  feed_.virt_base = nullptr;
}

// Needs no board: with all-null arguments the by-reference forms return -1 and wait returns 1.
TEST(DmaMoverOperations, ByReference_NotSupported) {
  EXPECT_EQ(axi_dma_simple_send_ref_i(nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(axi_dma_simple_recv_ref_i(nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(axi_dma_simple_wait(nullptr), 1);
}

}  // namespace
