// The launcher's side of the emulated board: the threads it runs beside the board
// program (the live view, the snapshots, the frame counts file, the HDMI source's
// pacing). They stop once, at the start of the process's end, before any exit handler
// runs and while the libraries they use (OpenCV) are whole; the board itself stays for
// the runtime's stop hook and goes with the process.
#pragma once

namespace emu {
class Board;
}  // namespace emu
namespace live_view {
class LiveView;
}  // namespace live_view
class Snapshots;
class FrameCountsFile;

struct HostSide {
  emu::Board* board = nullptr;
  live_view::LiveView* live_view = nullptr;  // may be null
  Snapshots* snapshots = nullptr;            // may be null
  FrameCountsFile* frame_counts = nullptr;   // may be null
};

// Hands over what stop_host_side() stops. Called once, by the launcher, before main.
void keep_host_side(const HostSide& side);

// Stops the host side; `exit_status` is the status the process is about to end with.
// The first call does it; a later one, from any thread, returns once it is done.
void stop_host_side(int exit_status);

// The same for the exit the runtime makes after a terminating signal, with its status.
void stop_host_side_for_signal();
