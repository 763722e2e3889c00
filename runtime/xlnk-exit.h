// The process's end, claimed once: by the first terminating or fault signal, whose exit
// the runtime's exit thread then makes, or by the program's own end (a return from
// main, or exit()). Whoever comes later does not start a second one.
//
// A signal's exit, in this order: the exit step, if one is set; every other thread of
// the program stopped for good (xlnk-park.h); the signal's message; exit(255), whose
// handlers end with the runtime's stop hook.
#pragma once

// Installs the handlers of the terminating and fault signals and starts the exit
// thread. Call once, before other threads exist.
void xlnk_exit_install(void);

// Claims the end for the calling thread, which is about to end the process. Returns to
// the thread that ends it; any other thread (the end is under way already) stops here
// for good.
void xlnk_exit_begin(void);

// A step that a signal's exit runs first, on the exit thread, while the program's
// other threads still run: for a program that runs threads of its own beside the
// runtime's users, which must stop before those are stopped.
void xlnk_set_exit_step(void (*step)(void));
