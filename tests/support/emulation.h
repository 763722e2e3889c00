// Whether the tests run under user-mode emulation of another processor (the armhf
// build, run through qemu-arm), and what that changes for them.
#pragma once

namespace fctest {

#if FASTCORNER_UNDER_EMULATION
constexpr bool kUnderEmulation = true;
#else
constexpr bool kUnderEmulation = false;
#endif

// The death-test style of a test that wants its dying statement in a fresh process: the
// program executed again ("threadsafe"). Under user-mode emulation a program cannot
// execute itself (the emulator does not follow exec), so there the child is a plain
// fork of the test ("fast").
inline const char* fresh_process_death_test_style() {
  return kUnderEmulation ? "fast" : "threadsafe";
}

}  // namespace fctest
