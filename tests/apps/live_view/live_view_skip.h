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

}  // namespace fctest
