// The emulated board through the seam, as the product sees it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "emu/board_builder.h"
#include "emu/ddr_layout.h"
#include "platform/platform.h"

namespace {

using emu::BoardBuilder;
using emu::EventKind;

// Reads the whole file through the platform seam in 64-byte chunks until read returns 0 or fails.
// If the open fails, it returns the strerror text in angle brackets, for example "<No such file or
// directory>", so tests can compare the result as a plain string. A read error partway through
// returns what was read so far.
std::string read_all(const char* path) {
  const int fd = platform::open(path, O_RDONLY);
  if (fd < 0) return "<" + std::string(std::strerror(errno)) + ">";
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = platform::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  platform::close(fd);
  return text;
}

// The descriptor is closed right after mmap, which POSIX allows because the mapping outlives it. A
// failed open also returns MAP_FAILED, so callers check one value, with errno left by whichever
// call failed.
void* map_dev_mem(uint32_t physical, size_t length) {
  const int fd = platform::open("/dev/mem", O_RDWR | O_SYNC);
  if (fd < 0) return MAP_FAILED;
  void* p = platform::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, physical);
  platform::close(fd);
  return p;
}

// 0x43000000 lies in a register window, and a plain volatile load through its mapping must kill
// the process. EXPECT_DEATH runs that load in a child process. Register access is meant to go
// through platform::read32 and write32.
TEST(Seam, PlainLoadOnRegisterWindow_Faults) {
  auto board = BoardBuilder().build();
  auto* regs = static_cast<volatile uint32_t*>(map_dev_mem(0x43000000, 0x10000));
  ASSERT_NE(regs, MAP_FAILED);
  EXPECT_DEATH((void)regs[1], "");
}

// The event log keeps all three writes in order, so writes[1] is the 0x204 write, tagged with the
// device's name. The value written to 0x200 reads back unchanged.
TEST(Seam, RegisterWrite_ReachesTheModel) {
  auto board = BoardBuilder().log_events().build();
  auto* page = static_cast<volatile uint8_t*>(map_dev_mem(0xF8F00000, 0x1000));
  ASSERT_NE(page, MAP_FAILED);
  platform::write32(page + 0x208, 0);  // stop the timer
  platform::write32(page + 0x204, 0x12);
  platform::write32(page + 0x200, 0x345);
  EXPECT_EQ(platform::read32(page + 0x200), 0x345u);
  EXPECT_EQ(platform::read32(page + 0x204), 0x12u);
  const auto writes = board->log().of_kind(EventKind::RegWrite);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1].address, 0xF8F00204u);
  EXPECT_EQ(writes[1].value, 0x12u);
  EXPECT_EQ(writes[1].text, "global timer");
}

// An address outside every board window goes straight to ordinary memory through read32 and
// write32.
TEST(Seam, RegisterAccessOutsideWindows_IsAPlainAccess) {
  auto board = BoardBuilder().build();
  volatile uint32_t word = 7;
  platform::write32(&word, 9);
  EXPECT_EQ(word, 9u);
  EXPECT_EQ(platform::read32(&word), 9u);
}

// The two mappings overlap. a[1024] sits 4096 bytes into a, at physical kPhys + 4096, which is
// b[0]. The same word shows through the board's own DDR pointer. Unmapping both must bring the
// live mapping count back to 0.
TEST(Seam, DdrMappings_Alias) {
  auto board = BoardBuilder().build();
  constexpr uint32_t kPhys = 0x01000000;
  auto* a = static_cast<uint32_t*>(map_dev_mem(kPhys, 8192));
  auto* b = static_cast<uint32_t*>(map_dev_mem(kPhys + 4096, 4096));
  ASSERT_NE(a, MAP_FAILED);
  ASSERT_NE(b, MAP_FAILED);
  a[1024] = 0xCAFEF00D;
  EXPECT_EQ(b[0], 0xCAFEF00Du);
  uint32_t seen = 0;
  std::memcpy(&seen, board->memory().ddr(kPhys + 4096), 4);
  EXPECT_EQ(seen, 0xCAFEF00Du);
  EXPECT_EQ(platform::munmap(a, 8192), 0);
  EXPECT_EQ(platform::munmap(b, 4096), 0);
  EXPECT_EQ(board->memory().live_mappings(), 0u);
}

// Every case must fail with MAP_FAILED and the listed errno. 0x43000004 is not page aligned,
// 0x60000000 is in a hole, and the "refused" range is exactly the one given to refuse_mapping,
// which gives EPERM rather than EINVAL.
TEST(Seam, MappingFailures_AsLinuxReportsThem) {
  struct Case {
    const char* what;
    uint32_t physical;
    size_t length;
    int error;
  };
  const Case cases[] = {
      {"unaligned", 0x43000004, 4096, EINVAL}, {"zero length", 0x43000000, 0, EINVAL},
      {"hole", 0x60000000, 4096, EINVAL},      {"past a window", 0x4300F000, 0x2000, EINVAL},
      {"refused", 0x43C10000, 0x10000, EPERM},
  };
  auto board = BoardBuilder().refuse_mapping(0x43C10000, 0x10000).build();
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // errno is cleared first so a value left from an earlier case cannot pass the check.
    errno = 0;
    EXPECT_EQ(map_dev_mem(c.physical, c.length), MAP_FAILED) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
    testing::internal::GetCapturedStderr();
  }
}

// refuse_dev_mem makes the open itself fail, with EACCES.
TEST(Seam, DevMemRefused) {
  auto board = BoardBuilder().refuse_dev_mem().build();
  EXPECT_EQ(platform::open("/dev/mem", O_RDWR), -1);
  EXPECT_EQ(errno, EACCES);
}

// Board files get real process descriptors. Interleaved with a host open, all three numbers
// differ, and closing both board files brings the board's open count to 0. An unknown board path
// fails with ENOENT.
TEST(Seam, BoardFiles_HaveRealUniqueDescriptors) {
  auto board = BoardBuilder().build();
  const int a = platform::open("/dev/mem", O_RDWR);
  const int host = ::open("/dev/null", O_RDONLY);
  const int b = platform::open("/dev/mem", O_RDWR);
  EXPECT_GE(a, 0);
  EXPECT_NE(a, host);
  EXPECT_NE(a, b);
  EXPECT_NE(b, host);
  EXPECT_EQ(platform::close(a), 0);
  EXPECT_EQ(platform::close(b), 0);
  ::close(host);
  EXPECT_EQ(board->files().open_count(), 0u);
  EXPECT_EQ(platform::open("/dev/nothing-here", O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);
}

// While a board exists, host paths such as /proc/self/status still reach the real file system.
TEST(Seam, HostPaths_PassThrough) {
  auto board = BoardBuilder().build();
  const std::string status = read_all("/proc/self/status");
  EXPECT_NE(status.find("Pid:"), std::string::npos);
}

// The cases run in order on one board and share its file state. The marker is absent at first, so
// test gives 1 and rm fails. The && chain then creates it. Running the chain again stops at test
// with 1. The final rm succeeds. Unknown commands give 127 and a "not found" line.
TEST(Shell, Commands_StatusesAndMessages) {
  struct Case {
    const char* command;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"test -f /xlnk_reg_done", 1, ""},
      {"rm /xlnk_reg_done", 1, "rm: can't remove '/xlnk_reg_done': No such file or directory\n"},
      {"test ! -f /xlnk_reg_done && mdev -s && touch /xlnk_reg_done", 0, ""},
      {"test -f /xlnk_reg_done", 0, ""},
      {"test ! -f /xlnk_reg_done && mdev -s && touch /xlnk_reg_done", 1, ""},
      {"rm /xlnk_reg_done", 0, ""},
      {"cat /mnt/_sds/_p0_.bin > /dev/xdevcfg", 0, ""},
      {"cat /mnt/_sds/_p7_.bin > /dev/xdevcfg", 1,
       "cat: can't open '/mnt/_sds/_p7_.bin': No such file or directory\n"},
      {"reboot", 127, "sh: reboot: not found\n"},
      {"ls /; rm -rf /", 127, "sh: ls: not found\n"},
  };
  auto board = BoardBuilder().build();
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int status = platform::system(c.command);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error) << c.command;
    ASSERT_TRUE(WIFEXITED(status)) << c.command;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.command;
  }
}

// With marker_present, the marker exists on a fresh board, with no touch needed.
TEST(Shell, MarkerPresentFault) {
  auto board = BoardBuilder().marker_present().build();
  EXPECT_EQ(platform::system("test -f /xlnk_reg_done"), 0);
}

// Before insmod the attribute is missing. After it, the three frame bases lie 0x1C2000 apart,
// which is 1843200 bytes, one frame. A second insmod fails with "File exists" and status 1, and
// leaves the published addresses as they were.
TEST(Fbpool, Insmod_PublishesThreeFrames) {
  auto board = BoardBuilder().build();
  const std::string prefix = "/sys/bus/platform/drivers/fbpool/buffer_base_phys";
  EXPECT_EQ(read_all((prefix + "0").c_str()), "<No such file or directory>");
  EXPECT_EQ(platform::system("/sbin/insmod /lib/modules/4.0.0-fpga-apf/extra/fbpool.ko"), 0);
  EXPECT_EQ(read_all((prefix + "0").c_str()), "0x1f000000\n");
  EXPECT_EQ(read_all((prefix + "1").c_str()), "0x1f1c2000\n");
  EXPECT_EQ(read_all((prefix + "2").c_str()), "0x1f384000\n");

  testing::internal::CaptureStderr();
  const int status = platform::system("/sbin/insmod /lib/modules/4.0.0-fpga-apf/extra/fbpool.ko");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "insmod: can't insert '/lib/modules/4.0.0-fpga-apf/extra/fbpool.ko': File exists\n");
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_all((prefix + "1").c_str()), "0x1f1c2000\n");
}

// missing_sysfs_attribute(1) removes only attribute 1, so attribute 0 is still published.
TEST(Fbpool, MissingAttributeFault) {
  auto board = BoardBuilder().missing_sysfs_attribute(1).build();
  platform::system("/sbin/insmod /lib/modules/4.0.0-fpga-apf/extra/fbpool.ko");
  EXPECT_EQ(read_all("/sys/bus/platform/drivers/fbpool/buffer_base_phys0"), "0x1f000000\n");
  EXPECT_EQ(read_all("/sys/bus/platform/drivers/fbpool/buffer_base_phys1"),
            "<No such file or directory>");
}

// A board's log records nothing by default, even after a command. A log made with capacity 2 keeps
// the newest entries: after values 0, 1 and 2 it holds 1 and 2 and counts one drop.
TEST(EventLog, OffByDefault_BoundedWhenOn) {
  auto board = BoardBuilder().build();
  platform::system("test -f /xlnk_reg_done");
  EXPECT_TRUE(board->log().snapshot().empty());

  emu::EventLog log(2);
  log.enable(true);
  for (int i = 0; i < 3; ++i)
    log.add(emu::Event{EventKind::Note, 0, static_cast<uint32_t>(i), {}, {}});
  const auto events = log.snapshot();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].value, 1u);
  EXPECT_EQ(log.dropped(), 1u);
}

}  // namespace
