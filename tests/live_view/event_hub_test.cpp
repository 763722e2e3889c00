/*
 * Tests the event hub, which keeps console text, status, reports and counts as events for clients.
 * join gives a late client a catch-up list and sets its cursor, and next waits up to a timeout for
 * events past that cursor, returning false once the hub is closed. The tests check what a late
 * join gets, that a UTF-8 character split across pieces is put back together, that the console
 * kept and the event backlog are both bounded, and that waiting clients see the events sent before
 * close.
 */
#include "live_view/event_hub.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using live_view::Event;
using live_view::EventHub;
using namespace std::chrono_literals;

// Joins the "text" fields of the console events, in order, so a test can compare all console
// output as one string.
std::string console_text(const std::vector<Event>& events) {
  std::string text;
  for (const Event& event : events)
    if (event.name == "console") text += nlohmann::json::parse(event.data)["text"];
  return text;
}

// As checked below, the expected catch-up is the console pieces in order (stdout, then stderr),
// then the status, then the last counts, then the last "hw" report; earlier counts and reports are
// replaced.
TEST(EventHub, ALateClientGetsTheConsoleSoFarAndTheLastStateOfEachKind) {
  EventHub hub;
  hub.console("stdout", "Running choices :\n");
  hub.status(R"({"board":"running"})");
  hub.report("hw", R"({"mode":"hw","n":1})");
  hub.report("hw", R"({"mode":"hw","n":2})");
  hub.counts(R"({"t":1})");
  hub.counts(R"({"t":2})");
  hub.console("stderr", "warning\n");
  uint64_t cursor = 0;
  const std::vector<Event> first = hub.join(cursor);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0].data, R"({"stream":"stdout","text":"Running choices :\n"})");
  EXPECT_EQ(first[1].data, R"({"stream":"stderr","text":"warning\n"})");
  EXPECT_EQ(first[2].data, R"({"board":"running"})");
  EXPECT_EQ(first[3].data, R"({"t":2})");
  EXPECT_EQ(first[4].data, R"({"mode":"hw","n":2})");
  std::vector<Event> more;
  // join already covered everything, so next with a zero wait returns true and adds nothing.
  EXPECT_TRUE(hub.next(cursor, more, 0ms));
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(hub.snapshot().console_lines, 2u);
}

TEST(EventHub, ACharacterSplitBetweenPiecesArrivesWhole) {
  EventHub hub;
  // "\xC2" opens a two-byte UTF-8 character, and the next piece starts with its continuation byte.
  hub.console("stdout", "2 :\xC2");
  hub.console("stdout", "\xA0HW accelerated CV\n");
  uint64_t cursor = 0;
  EXPECT_EQ(console_text(hub.join(cursor)), "2 :\xC2\xA0HW accelerated CV\n");
}

TEST(EventHub, ConsoleKeptForNewClientsIsBounded) {
  // The second argument limits the console text kept: 1000 lines of about 9 bytes each is near
  // 8900 bytes, so the oldest lines go and the newest stays.
  EventHub hub(1 << 20, 1024);
  for (int i = 0; i < 1000; ++i) hub.console("stdout", "line " + std::to_string(i) + "\n");
  uint64_t cursor = 0;
  const std::string text = console_text(hub.join(cursor));
  EXPECT_LT(text.size(), 1024u);
  EXPECT_EQ(text.substr(text.size() - 9), "line 999\n");
}

TEST(EventHub, ASlowClientSkipsToTheOldestKeptEvent) {
  // A backlog of 200 cannot hold 100 counts events, so next returns fewer than 100: consecutive
  // ids ending at the newest event.
  EventHub hub(200);
  uint64_t cursor = 0;
  hub.join(cursor);
  for (int i = 0; i < 100; ++i) hub.counts(R"({"t":)" + std::to_string(i) + "}");
  std::vector<Event> events;
  EXPECT_TRUE(hub.next(cursor, events, 0ms));
  ASSERT_FALSE(events.empty());
  EXPECT_LT(events.size(), 100u);
  EXPECT_EQ(events.back().data, R"({"t":99})");
  for (size_t i = 1; i < events.size(); ++i) EXPECT_EQ(events[i].id, events[i - 1].id + 1);
}

TEST(EventHub, WaitingClientsGetTheLastEventsThenTheEnd) {
  EventHub hub;
  std::vector<std::thread> clients;
  std::vector<std::string> seen(4);
  for (std::string& text : seen)
    clients.emplace_back([&hub, &text] {
      uint64_t cursor = 0;
      hub.join(cursor);
      std::vector<Event> events;
      while (hub.next(cursor, events, 50ms)) {
        for (const Event& event : events) text += event.name + " ";
        events.clear();
      }
    });
  // The sleep gives the clients time to join before the events arrive; each expects exactly the
  // console and status events, and their loops end once close makes next return false.
  std::this_thread::sleep_for(20ms);
  hub.console("stdout", "You entered: 4\n");
  hub.status(R"({"board":"stopped"})");
  hub.close();
  hub.counts(R"({"t":9})");  // after the close: dropped
  for (auto& client : clients) client.join();
  for (const std::string& text : seen) EXPECT_EQ(text, "console status ");
}

}  // namespace
