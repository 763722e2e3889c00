/*
 * Checks each request with plain string work and inet_pton, holding no server state. host_allowed
 * splits the port off the Host text, then accepts "localhost", the bound address as a Host header
 * writes it, or, when bound to the unspecified address, a numeric literal. origin_allowed compares
 * the Origin with that same Host text.
 */
#include "request_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace live_view {

namespace {

// The size test comes first, so std::equal never reads past the end of b; the cast to unsigned
// char keeps tolower defined for bytes above 127.
bool same_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool numeric_address(const std::string& text) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

// "[::1]" for an IPv6 address, the address itself otherwise.
std::string host_form(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

std::optional<int> parse_menu_choice(const std::string& body) {
  std::string text = body;
  // Only one line end is removed: "choice=3\r\n" becomes "choice=3", then "3", giving 3; "3\n\n"
  // keeps a newline and is refused.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    text.resize(text.size() - 2);
  } else if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  if (text.compare(0, 7, "choice=") == 0) text.erase(0, 7);
  if (text.size() != 1 || text[0] < '0' || text[0] > '4') return std::nullopt;
  return text[0] - '0';
}

namespace {

// The address that stands for every interface, in either family.
bool every_interface(const std::string& address) {
  // Zeroed first, because an IPv4 parse fills only four of the sixteen bytes and the rest must not
  // decide the test.
  unsigned char bytes[16] = {};
  const int family = address.find(':') == std::string::npos ? AF_INET : AF_INET6;
  if (::inet_pton(family, address.c_str(), bytes) != 1) return false;
  return std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; });
}

}  // namespace

bool host_allowed(const std::string& host, const std::string& bound_address, int port) {
  const std::string suffix = ":" + std::to_string(port);
  // The name must be non-empty: with port 8080, "localhost:8080" leaves "localhost", while ":8080"
  // is refused here.
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string name = host.substr(0, host.size() - suffix.size());
  if (same_ignoring_case(name, "localhost")) return true;
  if (name == host_form(bound_address)) return true;
  if (every_interface(bound_address)) {
    std::string bare = name;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
      bare = bare.substr(1, bare.size() - 2);
      return bare.find(':') != std::string::npos && numeric_address(bare);
    }
    return bare.find(':') == std::string::npos && numeric_address(bare);
  }
  return false;
}

bool origin_allowed(const std::string& origin, const std::string& host) {
  return origin.empty() || origin == "http://" + host;
}

}  // namespace live_view
