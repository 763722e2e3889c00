// Assertion failures are reported by the C library's own routine, whatever the
// build's NDEBUG setting.
#undef NDEBUG
#include "cf_assert.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

void cf_assert_fail(const char* text, const char* file, unsigned line, const char* function) {
#if defined(__GLIBC__)
  __assert_fail(text, file, line, function);
#else
  std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, text);
  std::abort();
#endif
}
