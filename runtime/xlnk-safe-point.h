// Whether a thread that a signal interrupted may stop for good where it is. Not while
// it runs inside the C library, its memory allocator, the C++ runtime or the dynamic
// loader: it may hold their locks there (the allocator's, a stream's), and the
// process's exit needs them. Blocked in a system call there, it may: it holds nothing
// those libraries take while they wait.
#pragma once

// Records where those libraries' code lies. Call once, before any signal can come.
void xlnk_safe_point_init(void);

// With the interrupted context a signal handler was given (SA_SIGINFO); safe to call
// from the handler. True where the code's whereabouts cannot be told.
bool xlnk_safe_point(const void* context);
