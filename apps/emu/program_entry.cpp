// The process's entry and its ends, owned by the launcher in this build. The board
// program's main is built here as fastcorner_main, and the link wraps exit(), so that
// every end that the program's own code takes (a return from main; exit() in the
// program or the runtime, the exit after a signal included) comes through
// end_of_program() first: the host side stops there, before any exit handler runs.
#include "host_side.h"
#include "xlnk-exit.h"

int fastcorner_main();

namespace {

// Claims the end for this thread (one that finds another end under way stops there
// instead), then stops the host side.
void end_of_program(int status) {
  xlnk_exit_begin();
  stop_host_side(status);
}

}  // namespace

int main() {
  const int status = fastcorner_main();
  end_of_program(status);
  return status;
}

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status) {
  end_of_program(status);
  __real_exit(status);
}
