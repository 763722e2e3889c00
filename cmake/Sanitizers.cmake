if(FASTCORNER_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # GCC's may-be-uninitialized analysis misfires on the instrumented code (inside
  # <regex>, for one); the release build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
elseif(FASTCORNER_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(FASTCORNER_SANITIZE STREQUAL "fuzzer")
  # Coverage-guided fuzzing (clang only): every library carries the fuzzer's coverage
  # hooks and ASan + UBSan; the fuzz executables alone link the fuzzer's main.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FASTCORNER_SANITIZE=fuzzer needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT FASTCORNER_SANITIZE STREQUAL "")
  message(FATAL_ERROR "FASTCORNER_SANITIZE must be address, thread, fuzzer or empty")
endif()
