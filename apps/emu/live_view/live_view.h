// The launcher's live view: a small web server that shows the emulated board's monitor
// and input, the program's console and timings, and types menu choices for a person
// clicking on its page. It reads the board through its own components and counts and
// reaches the program only through standard input, output and error.
//
// Owns every thread it starts; stop() ends them all, at a point the launcher chooses.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "emu/board.h"

namespace httplib {
class Server;
}

namespace live_view {

class BoardWatch;
class ConsoleTee;
class EventHub;
class FrameStream;
class Keyboard;

// At most this many open connections on each of the monitor stream, the input stream
// and the event stream; the next one gets 503.
constexpr int kMaxViewers = 8;

struct Options {
  std::string address = "127.0.0.1";
  int port = 8080;  // 0: any free port
  // When the port is taken, try the ports after it (a few) instead of giving up.
  bool next_free_port = true;
  // Tee the program's standard output and error to the page, and merge the page's
  // clicks into its standard input (a test of the server alone leaves them be).
  bool attach_console = true;
};

// "ADDR:PORT", "[V6ADDR]:PORT" or "PORT" into the options' address and port; false
// when the text is none of these.
bool parse_listen_address(const std::string& text, Options& options);

class LiveView {
 public:
  // Listens and starts serving; null, after saying why on standard error, when no
  // port could be had. Prints "live view: http://ADDR:PORT/" on standard error.
  static std::unique_ptr<LiveView> start(emu::Board& board, const Options& options);
  ~LiveView();  // stops, as stop() does
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  int port() const { return port_; }
  // Ends the live view: the program's last output and the board's "stopped" state go
  // to every client, with the last picture, for at most about a second; then the
  // clients are closed and every thread joined. `exit_status` is the program's when
  // the caller knows it. Idempotent.
  void stop(std::optional<int> exit_status);

 private:
  LiveView(emu::Board& board, const Options& options);
  void add_routes();
  bool listen();

  emu::Board& board_;
  Options options_;
  int port_ = 0;
  std::unique_ptr<EventHub> hub_;
  std::unique_ptr<FrameStream> monitor_;
  std::unique_ptr<FrameStream> input_;
  std::unique_ptr<BoardWatch> watch_;
  std::unique_ptr<ConsoleTee> console_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<httplib::Server> server_;
  std::thread server_thread_;
  bool stopped_ = false;
  std::mutex png_mutex_;  // held while a lossless picture is made
  // Open streams, per kind (monitor, input, events), and all of them.
  std::atomic<int> open_[3] = {{0}, {0}, {0}};
};

}  // namespace live_view
