// Threads of the emulated board itself (the HDMI source's pacing, the accelerator's
// worker, the launcher's snapshots): they hold the board's locks as they work, and the
// board stops them itself, so the runtime never stops one of them for the process's
// end. Each marks itself when it starts.
#pragma once

namespace emu {

namespace detail {
inline thread_local bool board_thread = false;
}  // namespace detail

inline void mark_board_thread() {
  detail::board_thread = true;
}

inline bool is_board_thread() {
  return detail::board_thread;
}

}  // namespace emu
