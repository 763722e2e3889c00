# Every target of the project compiles with all warnings, and warnings are errors.
add_library(fc_warnings INTERFACE)
target_compile_options(fc_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Werror)
# Sanitizer instrumentation makes GCC's flow analysis report uninitialised values that
# are not (inside the standard library's <regex>, for one); the other builds keep it.
if(FASTCORNER_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(fc_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
