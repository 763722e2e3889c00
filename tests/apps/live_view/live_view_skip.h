// Where the live-view tests cannot run, and why.
#pragma once

#include <string>

#include "support/slow_build.h"
#include "webdriver.h"

namespace fctest {

// The browser and the board's web server under a sanitizer or user-mode emulation run
// too slowly for a page to keep up: those builds leave the browser tests to the
// release build. A release build without the browser fails instead (its dependencies
// install it).
inline std::string live_view_skip_reason() {
  if (kAddressSanitizer) return "the browser is not run in the address-sanitizer build";
  if (kThreadSanitizer) return "the browser is not run in the thread-sanitizer build";
  if (kUnderEmulation) return "the browser is not run under user-mode emulation";
  return "";
}

// The server alone runs under the sanitizers too (their checks are what a server's
// refusals most need), but not under user-mode emulation, where its sockets and
// encoder run too slowly for the time-outs of a live picture.
inline std::string live_view_server_skip_reason() {
  if (kUnderEmulation) return "the live view is not served under user-mode emulation";
  return "";
}

}  // namespace fctest
