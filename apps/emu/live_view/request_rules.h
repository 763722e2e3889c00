// What the live view's server accepts, as plain functions of the request's text: the
// menu command's body, the Host a request names and the Origin it comes from.
#pragma once

#include <optional>
#include <string>

namespace live_view {

// The largest command body the server reads ("choice=4" with a line end is 10 bytes).
constexpr size_t kMaxCommandBytes = 64;

// The menu choice in a command body: "choice=N" (a form) or "N", optionally followed by
// one line end, with N a single digit from 0 to 4. Anything else is no choice.
std::optional<int> parse_menu_choice(const std::string& body);

// Whether a Host header names this server: its bound address or "localhost", with
// its port. A server bound to every interface (the unspecified address of either
// family) also answers to any numeric address with its port, never to another name (a
// name can be made to point here by someone else's DNS).
bool host_allowed(const std::string& host, const std::string& bound_address, int port);

// Whether a request may act: no Origin (not a browser's cross-site request), or the
// page's own origin, "http://" followed by the Host the request named.
bool origin_allowed(const std::string& origin, const std::string& host);

}  // namespace live_view
