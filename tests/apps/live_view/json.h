// nlohmann-json for the tests' clients. Its inlined code trips GCC's null-dereference
// analysis at -O3 (a false alarm inside the library), which the build makes an error.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <nlohmann/json.hpp>
#pragma GCC diagnostic pop
