// Partition 0 opened and closed as the start and stop hooks do it, with and without
// an earlier run's registrations, without the driver, and around partition switches.
#include "portinfo.h"

#include <signal.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cf_pthread.h"
#include "partition_fixture.h"
#include "sds_lib.h"
#include "support/emulation.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// These are the ioctl request codes as the emulated driver logs them in an event's address field;
// requests() is compared against lists of them.
constexpr unsigned long kRegister = 0xC0045810;
constexpr unsigned long kInit = 0xC0045865;
constexpr unsigned long kUnregister = 0xC0045812;
constexpr unsigned long kReset = 0xC0045864;
constexpr unsigned long kAlloc = 0xC0045802;
constexpr unsigned long kFree = 0xC0045803;

// Register and shell events come from the board's log, so each test sees only what its own calls
// produced since SetUp.
class Partition0 : public fctest::PartitionOnBoard {
 protected:
  void SetUp() override {
    // This is set before the base SetUp, because the last test's EXPECT_EXIT needs a process in
    // which nothing has opened the runtime yet.
    GTEST_FLAG_SET(death_test_style, fctest::fresh_process_death_test_style());
    PartitionOnBoard::SetUp();
  }
  // These are the ioctl codes in the order they were issued.
  std::vector<unsigned long> requests() const {
    std::vector<unsigned long> out;
    for (const auto& e : ioctls()) out.push_back(static_cast<unsigned long>(e.address));
    return out;
  }
  // These are the shell command lines in the order they were run.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (const auto& e : board_->log().of_kind(emu::EventKind::Shell)) out.push_back(e.text);
    return out;
  }
  // A failed mmap returns MAP_FAILED, not null, so both values count as unmapped. The no-driver
  // test leaves MAP_FAILED behind.
  static bool mapped(void* window) { return window != nullptr && window != MAP_FAILED; }
  static bool windows_mapped() {
    return mapped(_sds__p0_cvHwFastCorner_0.virt_base) && mapped(_p0_dm_0.virt_base) &&
           mapped(_p0_dm_1.virt_base);
  }
};

// Open issues one register per device and then init; sds_alloc adds alloc. Close then issues three
// unregisters, frees the buffer it was left, and finally resets, so the driver ends with no
// devices and no marker file.
TEST_F(Partition0, StartAndStopHooks_LeaveTheDriverAsTheyFoundIt) {
  const size_t mappings = board_->memory().live_mappings();
  init_first_partition();

  EXPECT_EQ(current_partition_num, 0);
  const auto devices = driver().devices();
  ASSERT_EQ(devices.size(), 3u);
  // Device numbers and base addresses are paired by index, in registration order.
  const uint32_t numbers[] = {2, 3, 4};
  const uint32_t bases[] = {0x80400000, 0x80410000, 0x83C00000};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(devices[i].name, "fpga-xlnk-eng");
    EXPECT_EQ(devices[i].number, numbers[i]);
    EXPECT_EQ(devices[i].physical, bases[i]);
    EXPECT_EQ(devices[i].size, 0x10000u);
  }
  EXPECT_EQ(driver().init_count(), 1);
  EXPECT_TRUE(board_->files().exists("/xlnk_reg_done"));
  EXPECT_TRUE(windows_mapped());
  EXPECT_EQ(_p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info.reg, 0x28u);
  EXPECT_EQ(_p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info.ready_reg, 0u);
  EXPECT_EQ(_p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info.auto_inc, 0);
  void* buffer = sds_alloc(4096);  // left for the stop hook to release
  ASSERT_NE(buffer, nullptr);

  close_last_partition();
  EXPECT_TRUE(driver().devices().empty());
  EXPECT_FALSE(board_->files().exists("/xlnk_reg_done"));
  EXPECT_FALSE(board_->files().exists("/dev/uio4"));
  EXPECT_EQ(board_->files().open_count(), 0u);
  EXPECT_EQ(board_->memory().live_mappings(), mappings + 1);  // the timer page stays mapped
  EXPECT_EQ(xlnkFileHandle, -1);
  EXPECT_EQ(requests(),
            (std::vector<unsigned long>{kRegister, kRegister, kRegister, kInit, kAlloc, kUnregister,
                                        kUnregister, kUnregister, kFree, kReset}));
  EXPECT_EQ(commands(),
            (std::vector<std::string>{"test -f /xlnk_reg_done",
                                      "test ! -f /xlnk_reg_done && mdev -s && touch /xlnk_reg_done",
                                      "rm /xlnk_reg_done"}));
}

// A marker file from an earlier run skips registration and init. Close still unregisters all three
// devices, resets the driver and removes the marker.
TEST_F(Partition0, MarkerPresent_RegistersNothing_YetMapsTheWindowsAndOpensThePorts) {
  build(emu::BoardBuilder().marker_present());
  init_first_partition();
  EXPECT_TRUE(requests().empty());  // neither registrations nor the init request
  EXPECT_TRUE(windows_mapped());
  EXPECT_EQ(_p0_swinst_cvHwFastCorner_0_cmd_cvHwFastCorner_info.reg, 0x28u);
  close_last_partition();
  EXPECT_EQ(requests(),
            (std::vector<unsigned long>{kUnregister, kUnregister, kUnregister, kReset}));
  EXPECT_TRUE(driver().devices().empty());
  EXPECT_FALSE(board_->files().exists("/xlnk_reg_done"));
}

// Each failure is printed and opening goes on: the accelerator window stays MAP_FAILED, and a
// context can still be obtained. The errors printed on close are captured only to keep them out of
// the output.
TEST_F(Partition0, NoDriver_SaysSo_AndCarriesOnWithTheRest) {
  build(emu::BoardBuilder().no_xlnk());
  CaptureStderr();
  init_first_partition();
  EXPECT_EQ(GetCapturedStderr(),
            "ERROR: unable to open xlnk -1\n"
            "ERROR: File /dev/uio4 open error\n"
            "ERROR: File /dev/uio2 open error\n"
            "ERROR: File /dev/uio3 open error\n");
  EXPECT_EQ(_sds__p0_cvHwFastCorner_0.virt_base, MAP_FAILED);
  EXPECT_NE(cf_get_current_context(), nullptr);
  CaptureStderr();
  close_last_partition();
  GetCapturedStderr();
}

// Switching to the partition that is already open logs no event at all.
TEST_F(Partition0, SwitchToTheOpenPartition_DoesNothing) {
  init_first_partition();
  board_->log().clear();
  switch_to_next_partition(0);
  EXPECT_TRUE(board_->log().snapshot().empty());
  close_last_partition();
}

// Both 1 and -1 are rejected with a message, and partition 0 stays open and mapped.
TEST_F(Partition0, SwitchToAPartitionNotInTheTable_SaysSo_ClosesNothing) {
  init_first_partition();
  board_->log().clear();
  for (int n : {1, -1}) {
    CaptureStderr();
    switch_to_next_partition(n);
    EXPECT_EQ(GetCapturedStderr(), "ERROR: partition " + std::to_string(n) + " does not exist\n");
  }
  EXPECT_TRUE(board_->log().snapshot().empty());
  EXPECT_EQ(current_partition_num, 0);
  EXPECT_TRUE(windows_mapped());
  close_last_partition();
}

// Opened and closed for a partition switch, the runtime leaves the process-wide
// state alone: no signal handler, the buffer table kept on open, no buffer released
// on close. In a process of its own, so that no earlier open has set anything up.
TEST_F(Partition0, SwitchOpenAndClose_LeaveTheProcessStateAlone) {
  // SIGINT is reset first, so that only a handler installed by open would show. Slot 150 is
  // planted before open and must survive it. A buffer allocated before close must keep its
  // physical address, and no free ioctl may appear. Exit status 0 means every check held.
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_DFL);
        static int kept_word = 0;
        int* kept = &kept_word;
        xlnkBufPool[150] = kept;
        xlnkBufLens[150] = sizeof(int);
        _p0_cf_framework_open(0);
        struct sigaction action {};
        sigaction(SIGINT, nullptr, &action);
        bool ok = action.sa_handler == SIG_DFL && xlnkBufPool[150] == kept;
        xlnkBufPool[150] = nullptr;
        void* buffer = sds_alloc(4096);
        _p0_cf_framework_close(0);
        ok = ok && buffer != nullptr && xlnkGetBufPhyAddr(buffer) != 0;
        for (const auto& e : ioctls()) ok = ok && e.address != kFree;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
