// Stopping the program's other threads for good before the exit that a signal starts,
// so that the exit's handlers and the runtime's stop hook run alone: no thread goes on
// calling into libraries that the exit tears down, or into the runtime state that the
// stop hook frees and unmaps.
//
// The thread that ends the process sends each other thread a signal of the runtime's
// own, whose handler stops the thread where it stands, if that is a safe place: not
// inside a platform call that holds the board's locks (it stops as the call returns),
// not inside the C library or the allocator (it is asked again a moment later). A
// thread that blocks that signal, or that belongs to the board, is not stopped.
#pragma once

// Installs the stop signal's handler. Call once, before other threads exist.
void xlnk_park_install(void);

// From the thread that ends the process: returns when every other thread that takes
// the stop signal has stopped, or after a bound (a thread that never comes to a safe
// place is then stopped wherever it is; one that does not stop at all is left).
void xlnk_park_other_threads(void);

// The calling thread stops for good.
[[noreturn]] void xlnk_park_self(void);
