#include "menu.h"

#include <cctype>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

std::atomic<int> menuSelect{0};
pthread_mutex_t menuLock;

// "2 :" is followed by a no-break space (U+00A0), the other lines by a plain space.
const char kMenuText[] =
    "Running choices :\n0 : pass through\n1 : OpenCV\n2 :\xC2\xA0HW accelerated CV\n"
    "3 : getFPS\n4 : quit\n";

namespace {

// Whether the number on the line carries a minus sign. The stream's unsigned
// extraction wraps a negative number around instead of failing ("-1" reads as
// 4294967295, "-4294967292" as 4), so a negative number is refused here; "-0" is
// still 0.
bool negative(const std::string& line) {
  for (const char c : line) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) return c == '-';
  }
  return false;
}

}  // namespace

int chooseMenu() {
  std::string line;
  uint32_t choice = 0;
  for (;;) {
    std::cout << kMenuText << std::flush;
    // Without this check a closed input would make every later read fail at once
    // and the menu would print itself forever.
    if (!std::getline(std::cin, line)) return 4;
    std::stringstream stream(line);
    stream >> choice;
    // Each line goes out in one write, so that a line the main loop prints at the
    // same time cannot land in the middle of it.
    if (stream.fail() || choice > 4 || (choice != 0 && negative(line))) {
      std::cout << "Invalid number, please try again\n" << std::flush;
      continue;
    }
    std::cout << "You entered: " + std::to_string(choice) + "\n" << std::flush;
    return static_cast<int>(choice);
  }
}

void* threadChooseMenu(void*) {
  while (menuSelect.load() != 4) {
    const int choice = chooseMenu();
    pthread_mutex_lock(&menuLock);
    menuSelect.store(choice);
    pthread_mutex_unlock(&menuLock);
  }
  return nullptr;
}
