/*
 * Serves a web page for a running board: picture streams of the monitor and the HDMI input, a
 * server-sent event stream, single pictures, a state summary and a menu endpoint that types
 * choices into the program. start() binds a port first, then can tee the program's console into
 * the event hub, picking out FPS reports on the way, and share its standard input; only after that
 * does the server loop run on its own thread. Every request first passes a check of its headers,
 * host and origin, and each kind of stream holds one of a bounded number of places. stop() winds
 * things down in order and gives open streams a short grace before stopping the server.
 */
#include "live_view.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "assets.h"
#include "board_watch.h"
#include "console_tee.h"
#include "emu/io/hdmi_source.h"
#include "emu/io/monitor.h"
#include "event_hub.h"
#include "fps_report.h"
#include "frame_stream.h"
#include "jpeg_frame.h"
#include "keyboard.h"
#include "request_rules.h"

namespace live_view {

namespace {

// Indexes open_, with one counter for each kind of long-lived response.
enum Kind { kMonitorStream = 0, kInputStream = 1, kEvents = 2 };

// Sixty pictures a second for the monitor: 16'666'666 ns a period after integer division.
constexpr auto kRefreshPeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
constexpr int kInputWidth = 640;  // the input is shown smaller, and less often
constexpr auto kInputPeriod = std::chrono::nanoseconds(1'000'000'000 / 15);
// The most of the process's processor time each encoder takes: the board comes first.
constexpr double kEncoderShare = 0.1;
// How long one call of a stream's or event stream's content provider waits for something new
// before it returns to the library.
constexpr auto kViewerWait = std::chrono::milliseconds(250);
constexpr auto kKeepAlive = std::chrono::seconds(1);  // a still picture is sent again
constexpr auto kFinalGrace = std::chrono::seconds(1);
constexpr size_t kMaxHeaderBytes = 8 * 1024;
// Three kinds of long-lived response at kMaxViewers each, plus eight threads for ordinary
// requests.
constexpr int kServerThreads = 3 * kMaxViewers + 8;
// The number of ports tried in a row when next_free_port is set, starting at the given one.
constexpr int kPortsTried = 10;

// An IPv6 address, which holds colons, is bracketed for printing next to a port, as in [::1]:8080.
std::string host_form(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// Holds one of a limited number of places; gives it back when destroyed.
class Place {
 public:
  explicit Place(std::atomic<int>& count) : count_(count) {}
  ~Place() { --count_; }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  // Increments first and undoes the increment when over the limit, so concurrent takers never keep
  // more than the limit between them: with limit 2 and count 2, a third take sees 3, goes back to
  // 2 and gets null.
  static std::shared_ptr<Place> take(std::atomic<int>& count, int limit) {
    if (++count > limit) {
      --count;
      return nullptr;
    }
    return std::make_shared<Place>(count);
  }

 private:
  std::atomic<int>& count_;
};

void refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(why + "\n", "text/plain; charset=utf-8");
}

void no_store(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
}

}  // namespace

// Accepts "PORT", "HOST:PORT" or "[IPV6]:PORT" with one to five digits, and fails above 65535, so
// "70000" fails while "0" passes. With no host given, options keeps its address; an IPv6 address
// loses its brackets.
bool parse_listen_address(const std::string& text, Options& options) {
  static const std::regex form(R"(^(?:(\[[0-9A-Fa-f:.]+\]|[^:\[\]]+):)?(\d{1,5})$)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) return false;
  const int port = std::stoi(match[2]);
  if (port > 65535) return false;
  if (match[1].matched) {
    std::string address = match[1];
    if (address.front() == '[') address = address.substr(1, address.size() - 2);
    options.address = address;
  }
  options.port = port;
  return true;
}

std::unique_ptr<LiveView> LiveView::start(emu::Board& board, const Options& options) {
  std::unique_ptr<LiveView> view(new LiveView(board, options));
  // Without a bound port there is no page, and neither the console nor the input is taken over.
  if (!view->listen()) return nullptr;
  if (options.attach_console) {
    view->console_ = std::make_unique<ConsoleTee>();
    auto reports = std::make_shared<FpsReportReader>();
    EventHub& hub = *view->hub_;
    if (!view->console_->start([&hub, reports](ConsoleTee::Stream stream, const std::string& text) {
          const bool out = stream == ConsoleTee::Stream::Out;
          hub.console(out ? "stdout" : "stderr", text);
          if (!out) return;
          // Only standard output is searched for reports; a finished one is parsed back to read
          // its mode, the key the hub keeps it under.
          if (auto report = reports->feed(text))
            hub.report(nlohmann::json::parse(*report)["mode"].get<std::string>(), *report);
        })) {
      std::fprintf(stderr, "live view: cannot follow the program's output: %s\n",
                   std::strerror(errno));
      view->console_.reset();
    }
    view->keyboard_ = std::make_unique<Keyboard>();
    if (!view->keyboard_->start()) {
      std::fprintf(stderr, "live view: cannot share the program's input: %s\n",
                   std::strerror(errno));
      view->keyboard_.reset();
    }
  }
  // The server loop starts only once the routes, console and keyboard are in place, on the port
  // listen() already bound.
  view->server_thread_ =
      std::thread([server = view->server_.get()] { server->listen_after_bind(); });
  std::fprintf(stderr, "live view: http://%s:%d/\n", host_form(options.address).c_str(),
               view->port_);
  std::fflush(stderr);
  return view;
}

LiveView::LiveView(emu::Board& board, const Options& options)
    : board_(board),
      options_(options),
      hub_(std::make_unique<EventHub>()),
      server_(std::make_unique<httplib::Server>()) {
  // Each grab looks the component up at every call, so a board without a monitor or input just
  // gives empty pictures.
  monitor_ = std::make_unique<FrameStream>(
      [&board] {
        auto* monitor = board.component<emu::Monitor>();
        return monitor != nullptr ? monitor->snapshot() : cv::Mat();
      },
      kRefreshPeriod, 0, kEncoderShare);
  input_ = std::make_unique<FrameStream>(
      [&board] {
        auto* source = board.component<emu::HdmiSource>();
        return source != nullptr ? source->last_frame() : cv::Mat();
      },
      kInputPeriod, kInputWidth, kEncoderShare);
  watch_ = std::make_unique<BoardWatch>(board, *hub_);
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // The library's default also shares the port with any other listener (SO_REUSEPORT):
  // a port another program holds must read as taken, and nobody may listen beside us.
  server_->set_socket_options([](socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Bodies are capped at kMaxCommandBytes; reads and writes time out after two seconds, and an
  // idle kept-alive connection after one.
  server_->set_payload_max_length(kMaxCommandBytes);
  server_->set_read_timeout(2, 0);
  server_->set_write_timeout(2, 0);
  server_->set_keep_alive_timeout(1);
  add_routes();
}

LiveView::~LiveView() {
  stop(std::nullopt);
}

bool LiveView::listen() {
  // Port 0 lets the system choose, with no search for a next port.
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.address);
    if (port_ > 0) return true;
    std::fprintf(stderr, "live view: cannot listen on %s: %s; running without the page\n",
                 options_.address.c_str(), std::strerror(errno));
    return false;
  }
  const int tries = options_.next_free_port ? kPortsTried : 1;
  for (int i = 0; i < tries && options_.port + i <= 65535; ++i) {
    const int port = options_.port + i;
    // errno is cleared first, so a failed bind that sets none reads as an unknown address rather
    // than a taken port.
    errno = 0;
    if (server_->bind_to_port(options_.address, port)) {
      port_ = port;
      return true;
    }
    // Only a port in use moves the search on; any other failure ends it.
    const bool taken = errno == EADDRINUSE;
    if (!taken) {
      std::fprintf(stderr, "live view: cannot listen on %s:%d: %s; running without the page\n",
                   host_form(options_.address).c_str(), port,
                   errno != 0 ? std::strerror(errno) : "no such address");
      return false;
    }
    std::fprintf(stderr, "live view: port %d on %s is taken%s\n", port,
                 host_form(options_.address).c_str(),
                 i + 1 < tries ? "; trying the next one" : "; running without the page");
  }
  return false;
}

void LiveView::add_routes() {
  httplib::Server& server = *server_;

  // Runs before every route; returning Handled sends the refusal without reaching a route.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    size_t header_bytes = 0;
    // Counts each header as name, value and four more bytes, roughly its ": " and CRLF on the
    // wire.
    for (const auto& [key, value] : req.headers) header_bytes += key.size() + value.size() + 4;
    if (header_bytes > kMaxHeaderBytes) {
      refuse(res, 431, "Request headers too large");
      return httplib::Server::HandlerResponse::Handled;
    }
    // One body length or none: two could be read two ways, by us and by whatever sits
    // between the browser and us.
    if (req.get_header_value_count("Content-Length") > 1 ||
        (req.has_header("Content-Length") && req.has_header("Transfer-Encoding"))) {
      res.set_header("Connection", "close");
      refuse(res, 400, "Ambiguous body length");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string host = req.get_header_value("Host");
    // Exactly one Host header, and host_allowed must accept it for this address and the bound
    // port.
    if (req.get_header_value_count("Host") != 1 || !host_allowed(host, options_.address, port_)) {
      refuse(res, 421, "This server does not answer to that host name");
      return httplib::Server::HandlerResponse::Handled;
    }
    // At most one Origin, checked against the Host by origin_allowed; a request without one passes
    // an empty string.
    if (req.get_header_value_count("Origin") > 1 ||
        !origin_allowed(req.get_header_value("Origin"), host)) {
      refuse(res, 403, "Cross-site requests are refused");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Each route keeps the asset name and looks the asset up per request; an unknown name gives 404.
  const auto serve_asset = [](const std::string& name) {
    return [name](const httplib::Request&, httplib::Response& res) {
      const Asset* asset = find_asset(name);
      if (asset == nullptr) return refuse(res, 404, "Not found");
      res.set_content(asset->body.data(), asset->body.size(),
                      std::string(asset->content_type).c_str());
      no_store(res);
    };
  };
  server.Get("/", serve_asset("index.html"));
  server.Get(R"(/app\.js)", serve_asset("app.js"));
  server.Get(R"(/app\.css)", serve_asset("app.css"));

  const auto stream = [this](FrameStream& frames, Kind kind) {
    return [this, &frames, kind](const httplib::Request&, httplib::Response& res) {
      // The place lives in the content provider's captures, so it is given back only when the
      // library drops the provider at the end of the response.
      auto place = Place::take(open_[kind], kMaxViewers);
      if (place == nullptr) return refuse(res, 503, "Too many viewers");
      auto viewer = std::make_shared<FrameStream::Viewer>(frames);
      // Starts at the clock's epoch, so the first empty wait already counts as overdue and sends a
      // picture.
      auto last_sent = std::make_shared<std::chrono::steady_clock::time_point>();
      no_store(res);
      res.set_chunked_content_provider(
          "multipart/x-mixed-replace; boundary=frame",
          [&frames, viewer, last_sent, place](size_t, httplib::DataSink& sink) {
            auto frame = viewer->next(kViewerWait);
            const auto now = std::chrono::steady_clock::now();
            // A stopped stream with nothing new left ends the response.
            if (frame == nullptr && frames.stopped()) {
              sink.done();
              return true;
            }
            // Nothing new for a while: the picture again (black while there never was
            // one), which also finds out whether the viewer is still there.
            if (frame == nullptr && now - *last_sent >= kKeepAlive) {
              frame = frames.latest();
              if (frame == nullptr) frame = frames.blank();
            }
            // Nothing new and not yet time to repeat: returning true makes the library call again.
            if (frame == nullptr) return true;
            *last_sent = now;
            const std::string head = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                     std::to_string(frame->jpeg.size()) + "\r\n\r\n";
            // Each part is a boundary, its headers and the JPEG; a failed write returns false,
            // which ends the response.
            return sink.write(head.data(), head.size()) &&
                   sink.write(reinterpret_cast<const char*>(frame->jpeg.data()),
                              frame->jpeg.size()) &&
                   sink.write("\r\n", 2);
          });
    };
  };
  server.Get("/stream/monitor", stream(*monitor_, kMonitorStream));
  server.Get("/stream/input", stream(*input_, kInputStream));

  const auto one_frame = [](FrameStream& frames) {
    return [&frames](const httplib::Request&, httplib::Response& res) {
      auto frame = frames.latest();
      if (frame == nullptr) return refuse(res, 503, "No picture");
      no_store(res);
      res.set_content(reinterpret_cast<const char*>(frame->jpeg.data()), frame->jpeg.size(),
                      "image/jpeg");
    };
  };
  server.Get(R"(/frame/monitor\.jpg)", one_frame(*monitor_));
  server.Get(R"(/frame/input\.jpg)", one_frame(*input_));
  server.Get(R"(/frame/monitor\.png)", [this](const httplib::Request&, httplib::Response& res) {
    // One lossless picture at a time: a flood of requests costs one encoder, not many.
    std::unique_lock<std::mutex> one_at_a_time(png_mutex_, std::try_to_lock);
    if (!one_at_a_time.owns_lock()) return refuse(res, 503, "Busy with another picture");
    // The PNG comes from a fresh monitor snapshot rather than the stream's latest JPEG, so it is
    // lossless.
    auto* monitor = board_.component<emu::Monitor>();
    const std::vector<uint8_t> png =
        encode_png(monitor != nullptr ? monitor->snapshot() : cv::Mat());
    if (png.empty()) return refuse(res, 503, "The monitor shows no picture");
    no_store(res);
    res.set_header("Content-Disposition", "attachment; filename=\"monitor.png\"");
    res.set_content(reinterpret_cast<const char*>(png.data()), png.size(), "image/png");
  });

  server.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    auto place = Place::take(open_[kEvents], kMaxViewers);
    if (place == nullptr) return refuse(res, 503, "Too many viewers");
    // The cursor keeps this connection's place in the hub's events: the first call joins and gets
    // what is there, later calls wait up to kViewerWait for more, and once the hub says there is
    // no more the stream ends.
    auto cursor = std::make_shared<uint64_t>(0);
    auto joined = std::make_shared<bool>(false);
    no_store(res);
    res.set_chunked_content_provider(
        "text/event-stream", [this, cursor, joined, place](size_t, httplib::DataSink& sink) {
          std::vector<Event> events;
          bool more = true;
          if (!*joined) {
            *joined = true;
            events = hub_->join(*cursor);
          } else {
            more = hub_->next(*cursor, events, kViewerWait);
          }
          std::string text;
          for (const Event& event : events)
            text += "event: " + event.name + "\ndata: " + event.data + "\n\n";
          // An empty round writes nothing and keeps the connection open.
          if (!text.empty() && !sink.write(text.data(), text.size())) return false;
          if (!more) sink.done();
          return true;
        });
  });

  server.Post("/menu", [this](const httplib::Request& req, httplib::Response& res) {
    const std::optional<int> choice = parse_menu_choice(req.body);
    if (!choice) return refuse(res, 400, "The menu takes one choice from 0 to 4");
    // Refused when the keyboard never started or has stopped, or when the pipe is full.
    if (keyboard_ == nullptr || !keyboard_->type_choice(*choice))
      return refuse(res, 503, "The program's input is closed");
    res.status = 204;
  });
  server.Get("/menu", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "POST");
    refuse(res, 405, "Use POST");
  });

  server.Get("/state", [this](const httplib::Request&, httplib::Response& res) {
    const EventHub::Snapshot snapshot = hub_->snapshot();
    // All three fields stay null until the hub holds a status.
    nlohmann::json state{{"board", nullptr}, {"monitor", nullptr}, {"exit_status", nullptr}};
    if (!snapshot.status.empty()) {
      const auto status = nlohmann::json::parse(snapshot.status);
      state["board"] = status["board"];
      state["monitor"] = status["monitor"];
      state["exit_status"] = status["exit_status"];
    }
    nlohmann::json reports = nlohmann::json::object();
    for (const auto& [mode, data] : snapshot.reports) reports[mode] = nlohmann::json::parse(data);
    state["reports"] = reports;
    state["console_lines"] = snapshot.console_lines;
    no_store(res);
    // Invalid UTF-8, which console text can hold, is replaced instead of throwing.
    res.set_content(state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
  });
}

void LiveView::stop(std::optional<int> exit_status) {
  // Runs once; the destructor calls it with no exit status.
  if (stopped_) return;
  stopped_ = true;
  // The program's last words first, then the board's state, then the last pictures.
  if (keyboard_) keyboard_->stop();
  if (console_) console_->stop();
  watch_->stop(exit_status);
  monitor_->stop();
  input_->stop();
  hub_->close();
  const auto deadline = std::chrono::steady_clock::now() + kFinalGrace;
  // Polls every 10 ms until all three kinds of open response have closed or the grace has passed;
  // the frame streams end once their sources have stopped.
  while (open_[0] + open_[1] + open_[2] > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  server_->stop();
  if (server_thread_.joinable()) server_thread_.join();
}

}  // namespace live_view
