// The server on a board whose monitor shows nothing, with the program's console and
// keyboard left alone: what it refuses, how many viewers it takes, and what a viewer
// gets when it stops.
#include "live_view/live_view.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu/board.h"

namespace {

using namespace std::chrono_literals;

// One connection to the server, written and read as raw bytes.
class Connection {
 public:
  // The 5 s receive timeout makes read fail instead of blocking forever if the server sends
  // nothing. If connect fails, connected_ stays false and send refuses.
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool send(const std::string& text) {
    // A partial write also counts as failure.
    return connected_ && ::write(fd_, text.data(), text.size()) == ssize_t(text.size());
  }
  // Reads until `marker` has arrived, the peer closes, or nothing comes for 5 s.
  std::string read_until(const std::string& marker) {
    // received_ accumulates across calls, so the result holds every byte received so far, not just
    // the bytes up to the marker. The loop stops at the marker, at peer close (read returns 0), or
    // at timeout or error (read returns -1).
    char buffer[4096];
    ssize_t n;
    while (received_.find(marker) == std::string::npos &&
           (n = ::read(fd_, buffer, sizeof buffer)) > 0)
      received_.append(buffer, size_t(n));
    return received_;
  }
  // Reads until the peer closes.
  std::string read_to_end() { return read_until(std::string(1, '\0') + "never"); }
  // "HTTP/1.1 200 OK" -> 200.
  int status() {
    const std::string text = read_until("\r\n");
    // "HTTP/1.1 " is 9 characters, so the code is at 9..11; for a reply of 12 characters or fewer,
    // such as no reply at all, the result is 0.
    return text.size() > 12 ? std::stoi(text.substr(9, 3)) : 0;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

class LiveViewServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    live_view::Options options;
    // With port 0 the real port is read back from port(); host_ is built from it and sent as the
    // Host header of every request.
    options.port = 0;
    options.attach_console = false;
    view_ = live_view::LiveView::start(board_, options);
    ASSERT_NE(view_, nullptr);
    host_ = "127.0.0.1:" + std::to_string(view_->port());
  }
  void TearDown() override {
    // stop takes an optional exit status; here none is given.
    if (view_) view_->stop(std::nullopt);
  }

  int status_of(const std::string& request) {
    Connection connection(view_->port());
    EXPECT_TRUE(connection.send(request));
    return connection.status();
  }
  std::string get(const std::string& path, const std::string& headers = "") {
    // Connection: close makes the server end the connection after one answer, so reads stop at
    // peer close.
    return "GET " + path + " HTTP/1.1\r\nHost: " + host_ + "\r\n" + headers +
           "Connection: close\r\n\r\n";
  }
  std::string post(const std::string& body, const std::string& headers = "") {
    // Each post goes to /menu as a form, with a Content-Length that matches the body exactly.
    return "POST /menu HTTP/1.1\r\nHost: " + host_ + "\r\n" + headers +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

  emu::Board board_;
  std::unique_ptr<live_view::LiveView> view_;
  std::string host_;
};

TEST_F(LiveViewServerTest, AnswersItsRoutesAndRefusesTheRest) {
  const std::string port = std::to_string(view_->port());
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {get("/"), 200},
      {get("/app.js"), 200},
      {get("/app.css"), 200},
      {get("/state"), 200},
      {get("/nothing"), 404},
      {get("/app.jsx"), 404},
      {get("/appXjs"), 404},
      {get("/../etc/passwd"), 404},
      {get("/frame/monitor.png"), 503},  // the monitor shows nothing
      {get("/menu"), 405},
      {post("5"), 400},
      {post("choice=22"), 400},
      {post(""), 400},
      {post(std::string(100, '1')), 413},
      {post("2"), 503},  // no keyboard in this test: nothing reaches a menu
      {get("/", "Origin: http://" + host_ + "\r\n"), 200},
      {get("/", "Origin: http://evil.example\r\n"), 403},
      {post("2", "Origin: http://evil.example\r\n"), 403},
      {"GET / HTTP/1.1\r\nHost: evil.example:" + port + "\r\nConnection: close\r\n\r\n", 421},
      {"GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\nConnection: close\r\n\r\n", 200},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 421},
      {get("/",
           "X-Big: " + std::string(6000, 'x') + "\r\nX-Big2: " + std::string(6000, 'x') + "\r\n"),
       431},
      {"GARBAGE\r\n\r\n", 400},
  };
  // Each case uses a fresh connection; the trace shows the first 80 characters of the request that
  // failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 80));
    EXPECT_EQ(status_of(c.request), c.status);
  }
}

// Fills every monitor-stream place; the next viewer gets 503 while the input stream still has
// room. A dropped viewer is noticed only on the server's next write, so the place is retried for
// up to 10 s.
TEST_F(LiveViewServerTest, TakesEightViewersOfAStreamAndAFreedPlaceIsTakenAgain) {
  std::vector<std::unique_ptr<Connection>> viewers;
  for (int i = 0; i < live_view::kMaxViewers; ++i) {
    viewers.push_back(std::make_unique<Connection>(view_->port()));
    ASSERT_TRUE(viewers.back()->send(get("/stream/monitor")));
    ASSERT_EQ(viewers.back()->status(), 200) << "viewer " << i;
  }
  EXPECT_EQ(status_of(get("/stream/monitor")), 503);
  EXPECT_EQ(status_of(get("/stream/input")), 200);  // each stream has its own places
  viewers.pop_back();  // disconnects: the server finds out when it next writes
  bool taken = false;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !taken && std::chrono::steady_clock::now() < deadline;) {
    Connection again(view_->port());
    again.send(get("/stream/monitor"));
    taken = again.status() == 200;
  }
  EXPECT_TRUE(taken);
}

TEST_F(LiveViewServerTest, StopTellsEveryViewerTheBoardStoppedAndClosesThem) {
  Connection events(view_->port());
  ASSERT_TRUE(events.send(get("/events")));
  ASSERT_EQ(events.status(), 200);
  // Waiting for the first status event makes sure the viewer is established before stop.
  events.read_until("event: status");
  const auto began = std::chrono::steady_clock::now();
  // stop(3) must end within 5 s and send a status carrying "stopped" and exit status 3 before it
  // closes the connection.
  view_->stop(3);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);  // bounded, on a busy machine too
  const std::string text = events.read_to_end();
  EXPECT_NE(text.find(R"("board":"stopped","exit_status":3)"), std::string::npos) << text;
}

// A second server asking for a port already in use moves to a higher one; with next_free_port off,
// start returns null instead.
TEST_F(LiveViewServerTest, ATakenPortIsNeverSharedAndTheNextFreeOneIsTaken) {
  live_view::Options options;
  options.port = view_->port();
  options.attach_console = false;
  auto second = live_view::LiveView::start(board_, options);
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->port(), view_->port());
  second->stop(std::nullopt);
  options.next_free_port = false;
  EXPECT_EQ(live_view::LiveView::start(board_, options), nullptr);
}

}  // namespace
