/*
 * Reads the host's steady clock in nanoseconds since its epoch, as the board's default time
 * source.
 */
#include "clock.h"

#include <chrono>

namespace emu {

uint64_t SteadyClock::now_ns() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace emu
