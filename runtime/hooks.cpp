// The runtime's start and stop hooks, linked only into programs, through
// fc_link_runtime_hooks() (runtime/CMakeLists.txt).
//
// The start hook must run after every other static initialiser and before main.
// Constructors without a priority run in the order of the objects on the link line,
// and the build puts this object last, after every library; so its entry is the last
// of the program's constructor list. (Constructors with a priority, such as the one
// that creates the emulated board, run before all of these.)
//
// The stop hook is an entry of the destructor list: it runs at every orderly end of
// the process, a return from main or exit(), including the exit that the runtime's
// signal handler makes.
#include "portinfo.h"

namespace {

__attribute__((constructor)) void runtime_start_hook() {
  init_first_partition();
}

__attribute__((destructor)) void runtime_stop_hook() {
  close_last_partition();
}

}  // namespace
