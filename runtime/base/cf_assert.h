// Ownership and state checks of the runtime. They stay on in every build and end
// the process through the standard assertion facility, with the given text.
#pragma once

[[noreturn]] void cf_assert_fail(const char* text, const char* file, unsigned line,
                                 const char* function);

#define CF_ASSERT(condition, text) \
  ((condition) ? static_cast<void>(0) : cf_assert_fail(text, __FILE__, __LINE__, __func__))
