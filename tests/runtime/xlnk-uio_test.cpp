// Register windows through UIO device files.
#include <sys/mman.h>

#include <thread>

#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace {

// Registers window 4 at 0x83C00000 and runs the init whose device scan creates /dev/uio4; without
// it the maps below find no device file.
class Uio : public fctest::RuntimeOnBoard {
 protected:
  // The accelerator's window, registered and scanned as the runtime's open does.
  void register_accelerator() {
    open_driver();
    ASSERT_EQ(xlnkDevRegister("fpga-xlnk-eng", 4, 0x83C00000, 0x10000, 0, 0, 0, 0), 0);
    ASSERT_EQ(cf_xlnk_init(0), 0);
  }
};

// The map opens the device file, maps the window and enables its interrupt; offset 0x29 lands on
// register 0x28, and a null window reads 0 and writes nothing, so exactly one register write, at
// 0x83C00028, is logged.
TEST_F(Uio, Map_ReachesTheRegisters_AndEnablesTheInterrupt) {
  register_accelerator();
  int descriptor = -1;
  void* window = xlnkUioMap2(4, 0x83C00000, 0x10000, &descriptor);
  ASSERT_NE(window, MAP_FAILED);
  EXPECT_GE(descriptor, 0);
  EXPECT_TRUE(driver().uio(4)->interrupt_enabled());
  xlnkUioWrite32(window, 0x29, 0x12345678);  // the two low bits are ignored
  EXPECT_EQ(xlnkUioRead32(window, 0x28), 0x12345678u);
  EXPECT_EQ(board_->memory().device_at(0x83C00000)->read(0x28), 0x12345678u);
  EXPECT_EQ(xlnkUioRead32(nullptr, 0x28), 0u);
  xlnkUioWrite32(nullptr, 0x28, 1);  // nothing happens
  const auto writes = board_->log().of_kind(emu::EventKind::RegWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 0x83C00028u);
  const size_t live = board_->memory().live_mappings();
  EXPECT_EQ(xlnkUioUnMap2(window, 0x10000, descriptor), 0);
  EXPECT_EQ(board_->memory().live_mappings(), live - 1);
}

TEST_F(Uio, MapWithoutDescriptor_ClosesIt) {
  register_accelerator();
  void* window = xlnkUioMap(4, 0x83C00000, 0x100);  // rounded up to a page
  ASSERT_NE(window, MAP_FAILED);
  EXPECT_EQ(board_->files().open_count(), 1u);  // only /dev/xlnk
  EXPECT_EQ(xlnkUioUnMap(window, 0x100), 0);
}

// Nothing registered uio3, so the open fails, the map gives MAP_FAILED and the descriptor is set
// to -1.
TEST_F(Uio, MissingDevice_GivesTheFailureValue) {
  testing::internal::CaptureStderr();
  int descriptor = 0;
  EXPECT_EQ(xlnkUioMap2(3, 0x80410000, 0x10000, &descriptor), MAP_FAILED);
  EXPECT_EQ(descriptor, -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: File /dev/uio3 open error\n");
}

// When the window is refused the device file is closed again, leaving only /dev/xlnk open.
TEST_F(Uio, WindowThatCannotBeMapped_ClosesTheDescriptor) {
  build(emu::BoardBuilder().refuse_mapping(0x83C00000, 0x10000));
  register_accelerator();
  testing::internal::CaptureStderr();
  EXPECT_EQ(xlnkUioMap(4, 0x83C00000, 0x10000), MAP_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: mmap /dev/uio4 failed\n");
  EXPECT_EQ(board_->files().open_count(), 1u);
}

// The wait blocks until the other thread raises the interrupt; the device then counts one event,
// and the enable turns the interrupt back on.
TEST_F(Uio, WaitIntr_BlocksUntilTheDeviceInterrupts) {
  register_accelerator();
  int descriptor = -1;
  void* window = xlnkUioMap2(4, 0x83C00000, 0x10000, &descriptor);
  ASSERT_NE(window, MAP_FAILED);
  auto device = driver().uio(4);
  std::thread raiser([&] { device->raise_interrupt(); });
  EXPECT_EQ(xlnkUioWaitIntr(descriptor), 4);
  raiser.join();
  EXPECT_EQ(device->events(), 1u);
  EXPECT_FALSE(device->interrupt_enabled());  // masked until enabled again
  EXPECT_EQ(xlnkUioEnableIntr(descriptor), 4);
  EXPECT_TRUE(device->interrupt_enabled());
  xlnkUioUnMap2(window, 0x10000, descriptor);
}

}  // namespace
