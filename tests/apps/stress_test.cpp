// The menu thread and the processing loop under a flood of choices, on the emulated
// board: nothing lost, nothing stuck.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_run.h"

namespace {

using fctest::kMenu;
using fctest::line;
using fctest::run_launcher;
using fctest::SessionResult;
using fctest::Step;
using fctest::wait_for;

// A thousand choices written with no pause, mostly pass-through and reports with runs
// of the same choice, a few OpenCV and accelerated ones, and a quit at the end.
std::vector<int> flood() {
  const int pattern[] = {0, 3, 3, 0, 0, 3, 0, 3, 0, 0};
  std::vector<int> choices;
  for (int i = 0; i < 999; ++i) {
    if (i % 100 == 37) {
      choices.push_back(1);
    } else if (i % 100 == 71) {
      choices.push_back(2);
    } else if (i % 250 == 5) {
      choices.push_back(2);
      choices.push_back(2);  // the same mode twice in a row
      ++i;
    } else {
      choices.push_back(pattern[i % 10]);
    }
  }
  choices.push_back(4);
  return choices;
}

TEST(MenuStress, AThousandChoicesWithNoPause_AllEchoed_ThenQuits) {
  const std::vector<int> choices = flood();
  std::vector<Step> script{wait_for(kMenu)};
  for (int choice : choices) script.push_back(line(std::to_string(choice)));
  const SessionResult r = run_launcher({}, script, std::chrono::seconds(120));
  ASSERT_TRUE(r.exited) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");

  std::vector<int> echoed;
  static const std::regex kEcho("You entered: (\\d)\n");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), kEcho), end; it != end; ++it)
    echoed.push_back(std::stoi((*it)[1]));
  EXPECT_EQ(echoed, choices);
  EXPECT_EQ(r.out.find("Invalid number"), std::string::npos);
}

}  // namespace
