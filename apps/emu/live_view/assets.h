// The page and its assets, built into the program from the files in assets/.
#pragma once

#include <string_view>

namespace live_view {

struct Asset {
  std::string_view name;  // "index.html", "app.js", "app.css"
  std::string_view content_type;
  std::string_view body;
};

// The asset of that file name, or null.
const Asset* find_asset(std::string_view name);

}  // namespace live_view
