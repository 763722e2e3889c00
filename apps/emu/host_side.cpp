#include "host_side.h"

#include <mutex>

#include "emu/board.h"
#include "emu/io/hdmi_source.h"
#include "frame_counts.h"
#if FASTCORNER_LIVE_VIEW
#include "live_view/live_view.h"
#endif
#include "snapshots.h"

namespace {

// The status of the exit that the runtime makes after a terminating signal.
constexpr int kSignalExitStatus = 255;

// Plain pointers, constant-initialised: nothing here is destroyed by an exit handler.
HostSide g_side;
std::once_flag g_stopped;

}  // namespace

void keep_host_side(const HostSide& side) {
  g_side = side;
}

void stop_host_side(int exit_status) {
  std::call_once(g_stopped, [exit_status] {
  // The page first: it still shows the program's last output and the board's last
  // picture, then lets go of standard input, output and error.
#if FASTCORNER_LIVE_VIEW
    if (g_side.live_view != nullptr) g_side.live_view->stop(exit_status);
    delete g_side.live_view;
    g_side.live_view = nullptr;
#else
    (void)exit_status;
#endif
    delete g_side.snapshots;  // writes the last picture the display showed
    g_side.snapshots = nullptr;
    delete g_side.frame_counts;
    g_side.frame_counts = nullptr;
    if (g_side.board != nullptr)
      if (auto* source = g_side.board->component<emu::HdmiSource>()) source->stop_pacing();
  });
}

void stop_host_side_for_signal() {
  stop_host_side(kSignalExitStatus);
}
