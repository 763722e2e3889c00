// HTTP on a bare loopback socket, for requests no well-behaved client would send.
#pragma once

#include <chrono>
#include <string>

namespace fctest {

// A well-formed HTTP/1.1 request to 127.0.0.1:port; extra holds whole header lines,
// each ending in "\r\n".
std::string http_request(const std::string& method, const std::string& target, int port,
                         const std::string& extra = "", const std::string& body = "");

struct RawReply {
  int status = 0;  // 0: the connection ended (or the time ran out) before a status line
  std::string head;
  std::string body;
};

// Sends bytes to 127.0.0.1:port and reads the one response that comes back.
RawReply raw_exchange(int port, const std::string& bytes,
                      std::chrono::milliseconds limit = std::chrono::seconds(5));

// An open connection that sent a request and read the response's head (a stream
// viewer that reads nothing more). Closed when the value goes.
class RawConnection {
 public:
  RawConnection(int port, const std::string& bytes,
                std::chrono::milliseconds limit = std::chrono::seconds(5));
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  int status() const { return reply_.status; }
  const RawReply& reply() const { return reply_; }
  void close();

 private:
  int fd_ = -1;
  RawReply reply_;
};

}  // namespace fctest
