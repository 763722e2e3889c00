// The trace recorder: software list and file, hardware monitor, rejected events.
#include "sds_trace_linux.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "support/test_data.h"
#include "xlnk-perf.h"

namespace {

using fctest::read_file;

constexpr uint32_t kMonitor = 0x01000010;  // a word of DDR stands in for the monitor

// Builds one 16-byte file record: a 4-byte type, an 8-byte timestamp and a 4-byte id, each with
// the low byte first.
std::string record(uint32_t type, uint64_t timestamp, uint32_t id) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(type >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(timestamp >> (8 * i));
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(id >> (8 * i));
  return bytes;
}

class Trace : public testing::Test {
 protected:
  // The trace globals outlive a test, so each is reset. A monitor base of 0 means software tracing
  // only.
  void SetUp() override {
    char pattern[] = "/tmp/fc-trace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    clock_ = std::make_shared<emu::SteppedClock>();
    board_ = emu::BoardBuilder().clock(clock_).build();
    // The timer page is mapped after the board is built, so it comes from this test's board.
    xlnkCounterMap();
    trace_monitor_base_addr = 0;
    trace_monitor_virt_addr = nullptr;
    mapBase = MAP_FAILED;
    __sds_debug_display_trace = 0;
    init = 0;
  }
  // Clean-up writes any recorded events to the file before the file is removed.
  void TearDown() override {
    sds_trace_cleanup();
    std::remove(SDS_TRACE_FILE);
    EXPECT_EQ(chdir("/"), 0);
    rmdir(dir_.c_str());
  }

  std::string dir_;
  std::shared_ptr<emu::SteppedClock> clock_;
  std::unique_ptr<emu::Board> board_;
};

// 1000 ns is 325 timer counts, 650 in readings.
TEST_F(Trace, OneHundredTwentyNineEvents_FillTwoChunks_AndTheFileInOrder) {
  xlnkSetGlobalCounter(12345, 6);  // the first event resets the timer
  std::string expected;
  // Event i happens i microseconds after the first, so its timestamp is 650*i readings. For
  // example, event 128 gets 83200.
  for (uint32_t i = 0; i < 129; ++i) {
    const uint32_t type = i % 2 == 0 ? EVENT_START : EVENT_STOP;
    sds_trace(i * 31, type);
    expected += record(type, 650ull * i, i * 31);
    clock_->advance(1000);
  }
  // The first chunk fills at 128 entries, so the 129th event opens a second chunk, which current
  // then points to.
  EXPECT_EQ(sds_trace_count, 129u);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->used, 128u);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next, current);
  EXPECT_EQ(current->used, 1u);
  EXPECT_EQ(current->entries[0].id, 128u * 31);
  EXPECT_EQ(current->entries[0].timestamp_low, 650u * 128);
  // Clean-up writes the chunks to the file in order, frees the list and sets the count back to 0.
  sds_trace_cleanup();
  EXPECT_EQ(read_file(SDS_TRACE_FILE), expected);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(sds_trace_count, 0u);
}

// Type 3 and id 4096 are each refused with their own message ending in \n\r, and neither is
// counted. Id 4095 is the largest accepted.
TEST_F(Trace, WrongTypeOrId_IsRejectedWithItsMessage) {
  testing::internal::CaptureStderr();
  sds_trace(1, 3);
  sds_trace(4096, EVENT_START);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR in sds_trace! Possible values for trace type are EVENT_START(4) or "
            "EVENT_STOP(5) only! You entered: 3\n\r"
            "ERROR in sds_trace! Range of trace IDs are from 0 to 4095 only!\n\r");
  EXPECT_EQ(sds_trace_count, 0u);
  sds_trace(4095, EVENT_STOP);
  EXPECT_EQ(sds_trace_count, 1u);
}

// The entered type is printed unsigned, so 0xFFFFFFFF shows as 4294967295.
TEST_F(Trace, TypeAboveTheSignedRange_IsShownAsEntered) {
  testing::internal::CaptureStderr();
  sds_trace(1, 0xFFFFFFFF);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR in sds_trace! Possible values for trace type are EVENT_START(4) or "
            "EVENT_STOP(5) only! You entered: 4294967295\n\r");
}

// With no events recorded, clean-up creates no file.
TEST_F(Trace, NoEvents_NoFile) {
  sds_trace_cleanup();
  EXPECT_NE(access(SDS_TRACE_FILE, F_OK), 0);
}

// With display on, clean-up prints each entry as readings since the first event and the id. The
// 2000 ns gap prints as 1300.
TEST_F(Trace, Display_PrintsEachEntry) {
  __sds_debug_display_trace = 1;
  sds_trace(7, EVENT_START);
  clock_->advance(2000);
  sds_trace(7, EVENT_STOP);
  testing::internal::CaptureStdout();
  sds_trace_cleanup();
  const std::string rule(52, '@');
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            rule +
                "\r\nSoftware Trace:\r\n0 : ID:7 START\r\n1300 : ID:7 STOP\r\n"
                "--------------------------\r\nAccess trace data in file "
                "sds_trace_data.dat\r\n" +
                rule + "\r\n");
}

// With a monitor base set, set-up maps the monitor's page. The event word is the id shifted left 4
// bits ORed with the type: 0x123 and 5 give 0x1235. sds_trace_stop clears the fourth word.
// Hardware events go uncounted, and clean-up releases one mapping without writing a file.
TEST_F(Trace, HardwareMonitor_GetsTheEventWord_AndTheStop) {
  trace_monitor_base_addr = kMonitor;
  sds_trace_setup();
  ASSERT_NE(trace_monitor_virt_addr, nullptr);
  auto* word = static_cast<uint32_t*>(static_cast<void*>(board_->memory().ddr(kMonitor)));
  sds_trace(0x123, EVENT_STOP);
  EXPECT_EQ(word[0], 0x1235u);
  word[3] = 0xFFFFFFFF;
  sds_trace_stop();
  EXPECT_EQ(word[3], 0u);
  EXPECT_EQ(sds_trace_count, 0u);
  const size_t live = board_->memory().live_mappings();
  sds_trace_cleanup();
  EXPECT_EQ(board_->memory().live_mappings(), live - 1);
  EXPECT_NE(access(SDS_TRACE_FILE, F_OK), 0);
}

// The clean-up releases the monitor's page: later events and stops must not write
// through the old address.
TEST_F(Trace, HardwareEventAfterCleanup_ReportsTheMissingMapping) {
  // After clean-up the event reports the missing mapping once, and the stop that follows prints
  // nothing.
  trace_monitor_base_addr = kMonitor;
  sds_trace_setup();
  sds_trace_cleanup();
  EXPECT_EQ(trace_monitor_virt_addr, nullptr);
  testing::internal::CaptureStderr();
  sds_trace(1, EVENT_START);
  sds_trace_stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR in sds_trace! virtual address mapping error!!!\n\r");
  sds_trace_setup();  // a new set-up maps the monitor again
  ASSERT_NE(trace_monitor_virt_addr, nullptr);
  sds_trace(2, EVENT_STOP);
  // Id 2 with type 5 gives 0x25 through the new mapping.
  EXPECT_EQ(*static_cast<uint32_t*>(static_cast<void*>(board_->memory().ddr(kMonitor))), 0x25u);
}

TEST_F(Trace, MonitorThatCannotBeMapped_ReportsOnEveryEvent) {
  board_.reset();
  // Refuses the 4096-byte page holding the monitor word (kMonitor with its low 12 bits cleared).
  board_ = emu::BoardBuilder().refuse_mapping(kMonitor & ~0xFFFu, 4096).build();
  trace_monitor_base_addr = kMonitor;
  testing::internal::CaptureStderr();
  sds_trace_setup();
  sds_trace(1, EVENT_START);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: mmap() for accessing PL Trace Port failed\r\n"
            "ERROR in sds_trace! virtual address mapping error!!!\n\r");
  // After the failed mapping, no file is left open.
  EXPECT_EQ(board_->files().open_count(), 0u);
}

}  // namespace
