/*
 * Tests the request rules the server applies. parse_menu_choice turns a POST body into a choice
 * from 0 to 4, or nothing. host_allowed checks a Host header against the bound address and port.
 * origin_allowed checks an Origin header against the Host the page came from. Each case runs under
 * SCOPED_TRACE, so a failure names its input.
 */
#include "live_view/request_rules.h"

#include <gtest/gtest.h>

namespace {

using live_view::host_allowed;
using live_view::origin_allowed;
using live_view::parse_menu_choice;

// A body is accepted as a bare digit or as choice=digit, followed by at most one LF or CRLF.
TEST(MenuChoice, TakesOneDigitFromZeroToFourAsFormOrPlainText) {
  const struct {
    const char* body;
    int choice;
  } accepted[] = {{"0", 0},         {"4", 4}, {"choice=2", 2}, {"3\n", 3}, {"choice=1\r\n", 1},
                  {"choice=0\n", 0}};
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(parse_menu_choice(c.body).has_value());
    EXPECT_EQ(*parse_menu_choice(c.body), c.choice);
  }
}

// Refused bodies include digits outside 0..4, two digits, signs, spaces, a lone CR, two line ends,
// a second line, a wrong key or key case, extra fields, and a non-breaking space before the digit.
// That last literal is split so that "2" is not read as part of the hex escape.
TEST(MenuChoice, RefusesEverythingElse) {
  const char* refused[] = {"",
                           "5",
                           "9",
                           "-1",
                           "02",
                           " 2",
                           "2 ",
                           "2\n\n",
                           "\n",
                           "choice=",
                           "choice=22",
                           "choice=5",
                           "Choice=2",
                           "x=2",
                           "choice=2&x=1",
                           "4\n4",
                           "choice=4\n4",
                           "2\r",
                           "\xC2\xA0"
                           "2",
                           "choice=+2"};
  for (const char* body : refused) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(parse_menu_choice(body).has_value());
  }
  // A char pointer would stop at the NUL, so this string is built with an explicit length of 2.
  EXPECT_FALSE(parse_menu_choice(std::string("2\0", 2)).has_value());
}

// The host must carry exactly the bound port. localhost matches in any letter case, and IPv6
// addresses only in brackets. When bound to every address, any numeric address with the right port
// passes, but names and bracketed IPv4 addresses do not.
TEST(Host, OnlyTheBoundAddressOrLocalhostWithThePort) {
  const struct {
    const char* host;
    const char* bound;
    int port;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080, true},
      {"localhost:8080", "127.0.0.1", 8080, true},
      {"LocalHost:8080", "127.0.0.1", 8080, true},
      {"127.0.0.1:8081", "127.0.0.1", 8080, false},
      {"127.0.0.1", "127.0.0.1", 8080, false},
      {"localhost", "127.0.0.1", 8080, false},
      {"127.0.0.2:8080", "127.0.0.1", 8080, false},
      {"evil.example:8080", "127.0.0.1", 8080, false},
      {"localhost.evil.example:8080", "127.0.0.1", 8080, false},
      {"127.0.0.1:8080.evil.example", "127.0.0.1", 8080, false},
      {"", "127.0.0.1", 8080, false},
      {":8080", "127.0.0.1", 8080, false},
      {"[::1]:8080", "::1", 8080, true},
      {"::1:8080", "::1", 8080, false},
      {"[::1]:8080", "127.0.0.1", 8080, false},
      // Bound to every address: any numeric address, never another name.
      {"192.168.1.5:8080", "0.0.0.0", 8080, true},
      {"[fe80::1]:8080", "0.0.0.0", 8080, true},
      {"evil.example:8080", "0.0.0.0", 8080, false},
      {"192.168.1.5:8081", "0.0.0.0", 8080, false},
      {"[192.168.1.5]:8080", "0.0.0.0", 8080, false},
      {"[10.0.0.1]:8080", "::", 8080, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " bound to " + c.bound);
    EXPECT_EQ(host_allowed(c.host, c.bound, c.port), c.allowed);
  }
}

TEST(Origin, NoneOrThePagesOwn) {
  EXPECT_TRUE(origin_allowed("", "127.0.0.1:8080"));
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_TRUE(origin_allowed("http://localhost:8080", "localhost:8080"));
  EXPECT_FALSE(origin_allowed("http://localhost:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(origin_allowed("https://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(origin_allowed("http://evil.example", "127.0.0.1:8080"));
  EXPECT_FALSE(origin_allowed("null", "127.0.0.1:8080"));
  EXPECT_FALSE(origin_allowed("http://127.0.0.1:8080/", "127.0.0.1:8080"));
}

}  // namespace
