#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>

namespace fctest {
namespace {

using Clock = std::chrono::steady_clock;

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends what the peer takes; a peer that closes early is no error here.
void send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size() && Clock::now() < deadline) {
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Appends what arrives within the deadline; false when the connection ended.
bool receive_some(int fd, std::string& into, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd ready{fd, POLLIN, 0};
  if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return true;
  char buffer[16384];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into.append(buffer, static_cast<size_t>(n));
  return true;
}

// The value of a header of head, "" when it has none.
std::string header(const std::string& head, const char* name) {
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t end = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, end - at - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && ::strncasecmp(line.c_str(), name, colon) == 0 &&
        std::char_traits<char>::length(name) == colon) {
      const size_t start = line.find_first_not_of(' ', colon + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
    at = end;
  }
  return "";
}

// Reads a response's head into reply (the rest received so far goes to its body).
bool read_head(int fd, RawReply& reply, Clock::time_point deadline) {
  std::string data;
  size_t end = std::string::npos;
  while ((end = data.find("\r\n\r\n")) == std::string::npos && Clock::now() < deadline)
    if (!receive_some(fd, data, deadline)) break;
  if (end == std::string::npos) return false;
  reply.head = data.substr(0, end + 2);
  reply.body = data.substr(end + 4);
  if (reply.head.compare(0, 5, "HTTP/") == 0 && reply.head.size() > 12)
    reply.status = std::atoi(reply.head.c_str() + 9);
  return true;
}

}  // namespace

std::string http_request(const std::string& method, const std::string& target, int port,
                         const std::string& extra, const std::string& body) {
  std::string request = method + " " + target +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra;
  if (!body.empty() || method == "POST")
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return request + "\r\n" + body;
}

RawReply raw_exchange(int port, const std::string& bytes, std::chrono::milliseconds limit) {
  RawReply reply;
  const int fd = connect_loopback(port);
  if (fd < 0) return reply;
  const auto deadline = Clock::now() + limit;
  send_all(fd, bytes, deadline);
  if (read_head(fd, reply, deadline)) {
    const std::string length = header(reply.head, "Content-Length");
    const bool chunked = !header(reply.head, "Transfer-Encoding").empty();
    const bool empty = reply.status == 204 || reply.status == 304 || bytes.rfind("HEAD ", 0) == 0;
    if (!length.empty()) {
      const size_t size = std::strtoul(length.c_str(), nullptr, 10);
      while (reply.body.size() < size && Clock::now() < deadline)
        if (!receive_some(fd, reply.body, deadline)) break;
    } else if (chunked) {
      while (reply.body.find("0\r\n\r\n") == std::string::npos && Clock::now() < deadline)
        if (!receive_some(fd, reply.body, deadline)) break;
    } else if (!empty) {
      while (Clock::now() < deadline)
        if (!receive_some(fd, reply.body, deadline)) break;
    }
  }
  ::close(fd);
  return reply;
}

RawConnection::RawConnection(int port, const std::string& bytes, std::chrono::milliseconds limit) {
  fd_ = connect_loopback(port);
  if (fd_ < 0) return;
  const auto deadline = Clock::now() + limit;
  send_all(fd_, bytes, deadline);
  read_head(fd_, reply_, deadline);
}

RawConnection::~RawConnection() {
  close();
}

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace fctest
