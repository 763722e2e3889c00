// A program with the runtime's start and stop hooks, for the hooks test. Its
// emulated board is made by a constructor that runs before every static initialiser
// and removed by a destructor that runs after the stop hook. It says on standard
// output what it finds before main, in main and after the stop hook, and ends the
// way its argument says: "return", "exit" (status 3), "signal" (a terminate signal
// while it waits) or "frame" (one accelerated frame, then return).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cvHwFastCorner_stub.h"
#include "devreg.h"
#include "emu/board.h"
#include "emu/kernel/fbpool.h"
#include "emu/kernel/xlnk.h"
#include "sds_lib.h"

extern const bool probe_saw_runtime_open;

namespace {

emu::Board* board = nullptr;

void report(const char* when) {
  const emu::XlnkDriver* driver = board->component<emu::XlnkDriver>();
  std::printf("%s: %zu devices registered, marker %s, windows %s\n", when, driver->devices().size(),
              board->files().exists("/xlnk_reg_done") ? "present" : "absent",
              _p0_dm_0.virt_base != nullptr ? "mapped" : "not mapped");
}

__attribute__((constructor(101))) void make_board() {
  emu::BoardConfig config;
  config.input = {emu::InputConfig::Kind::None, {}};
  board = new emu::Board(config);
}

__attribute__((destructor(101))) void remove_board() {
  const emu::XlnkDriver* driver = board->component<emu::XlnkDriver>();
  std::printf("after the stop hook: %zu devices registered, marker %s, %d driver reset\n",
              driver->devices().size(),
              board->files().exists("/xlnk_reg_done") ? "present" : "absent",
              driver->reset_count());
  delete board;
}

void one_frame() {
  auto* in = static_cast<unsigned short*>(
      sds_mmap(emu::Fbpool::frame_physical(0), P0_CVHWFASTCORNER_FRAME_BYTES, nullptr));
  auto* out = static_cast<unsigned short*>(
      sds_mmap(emu::Fbpool::frame_physical(1), P0_CVHWFASTCORNER_FRAME_BYTES, nullptr));
  _p0_cvHwFastCorner_0(in, out);
  std::printf("frame: %u bytes received\n", _p0_cvHwFastCorner_0_num_video_out);
  sds_munmap(in);
  sds_munmap(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("a library's static initialiser saw the runtime %s\n",
              probe_saw_runtime_open ? "open" : "closed");
  report("main");
  const char* how = argc > 1 ? argv[1] : "return";
  if (std::strcmp(how, "exit") == 0) std::exit(3);
  if (std::strcmp(how, "signal") == 0) {
    kill(getpid(), SIGTERM);
    for (;;) pause();
  }
  if (std::strcmp(how, "frame") == 0) one_frame();
  return 0;
}
