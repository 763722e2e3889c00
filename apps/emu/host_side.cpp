#include "host_side.h"

#include <mutex>

#include "emu/board.h"
#include "emu/io/hdmi_source.h"
#include "frame_counts.h"
#include "snapshots.h"

namespace {

// Plain pointers, constant-initialised: nothing here is destroyed by an exit handler.
HostSide g_side;
std::once_flag g_stopped;

}  // namespace

void keep_host_side(const HostSide& side) {
  g_side = side;
}

void stop_host_side() {
  std::call_once(g_stopped, [] {
    delete g_side.snapshots;  // writes the last picture the display showed
    g_side.snapshots = nullptr;
    delete g_side.frame_counts;
    g_side.frame_counts = nullptr;
    if (g_side.board != nullptr)
      if (auto* source = g_side.board->component<emu::HdmiSource>()) source->stop_pacing();
  });
}
