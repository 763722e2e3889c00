// fastcorner-emu: the demonstrator on the emulated board. Before the program's own
// static initialisers and the runtime's start hook, this builds the board that the
// command line describes. Standard input, output and error stay the program's own;
// with --http the live view also copies the output to its page and adds the page's
// clicks to the input.
//
// Every end of the process stops the host side first (program_entry.cpp, and the
// runtime's exit step after a signal); the board itself stays in place for the
// runtime's stop hook, and the state report is written after that hook.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "emu/board.h"
#include "emu/io/input_config.h"
#include "fault_option.h"
#include "frame_counts.h"
#include "host_side.h"
#if FASTCORNER_LIVE_VIEW
#include "live_view/live_view.h"
#endif
#include "snapshots.h"
#include "state_report.h"
#include "xlnk-exit.h"

namespace {

// Plain pointers and numbers: constant-initialised, valid before any static initialiser.
int g_argc = 0;
char** g_argv = nullptr;
emu::Board* g_board = nullptr;
std::string* g_state_report = nullptr;

// Ends the process before anything was started: no exit handlers, no stop hook.
[[noreturn]] void leave(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "fastcorner-emu: %s\nRun with --help for the options.\n", message.c_str());
  leave(2);
}

bool make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  return false;
}

// The C library hands a constructor the program's arguments.
__attribute__((constructor(102))) void keep_arguments(int argc, char** argv, char**) {
  g_argc = argc;
  g_argv = argv;
}

// Builds the board. Runs as this file's static initialiser: after the option library's
// own (earlier in this file), before those of the product's objects, which the program
// links after this one, and before the runtime's start hook, which it links last.
bool launch(int argc, char** argv) {
  CLI::App app{
      "FastCorner on the emulated board: live video with FAST corners found in software\n"
      "(OpenCV) or by the emulated accelerator. The menu reads one number per line on\n"
      "standard input: 0 pass through, 1 OpenCV, 2 HW accelerated, 3 getFPS, 4 quit.",
      "fastcorner-emu"};
  std::string input = "pattern";
  std::string snapshot_dir;
  std::string state_report_path;
  std::string frame_counts_path;
  double fabric_clock_mhz = 0;
  double sleep_scale = 1.0;
  std::vector<std::string> faults;
  std::string http;
  bool no_http = false;
  app.add_option("--input", input,
                 "HDMI source: 'pattern' (a moving scene), a picture file, a video file "
                 "(looped), or 'none' (nothing connected: capture waits)")
      ->type_name("SOURCE")
      ->capture_default_str();
  app.add_option("--snapshot-dir", snapshot_dir,
                 "write DIR/display.png (the monitor) and DIR/input.png (the source) "
                 "once a second, and display.png once more when the display stops")
      ->type_name("DIR");
  app.add_option("--fabric-clock", fabric_clock_mhz,
                 "accelerator clock in MHz: a frame takes at least one clock per pixel")
      ->type_name("MHZ")
      ->check(CLI::PositiveNumber);
  app.add_option("--sleep-scale", sleep_scale,
                 "length of the board's settling delays, as a multiple of the real ones")
      ->type_name("FACTOR")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--state-report", state_report_path,
                 "at exit, after the runtime has closed, write what is left on the board "
                 "(driver registrations, marker file, mappings, open files, frame counts) to FILE")
      ->type_name("FILE");
  app.add_option("--frame-counts", frame_counts_path,
                 "while running, keep in FILE the board's count of timer readings (two for "
                 "each frame in modes 1 and 2) and of accelerator runs, ten times a second")
      ->type_name("FILE");
  app.add_option("--http", http,
                 "serve the live view (the monitor, the input, the console, the timings and "
                 "the menu as buttons) at http://ADDR:PORT/; ADDR is 127.0.0.1 unless given, "
                 "PORT 0 takes a free port, a taken port the next free one")
      ->type_name("[ADDR:]PORT");
  app.add_flag("--no-http", no_http, "no live view, even with --http");
  app.add_option("--fault", faults,
                 "inject a board fault, for trying failure paths (repeatable): " + fault_names())
      ->type_name("NAME[=VALUE]");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    leave(app.exit(help));
  } catch (const CLI::ParseError& error) {
    usage_error(error.what());
  }

  emu::BoardConfig config;
  if (auto parsed = emu::parse_input(input)) {
    config.input = *parsed;
  } else {
    struct stat info {};
    usage_error(::stat(input.c_str(), &info) != 0
                    ? "--input: " + input + ": " + std::strerror(errno)
                    : "--input: " + input + ": neither a picture nor a video");
  }
  if (!snapshot_dir.empty() && !make_folder(snapshot_dir))
    usage_error("--snapshot-dir: cannot make folder " + snapshot_dir);
  config.fabric_clock_mhz = fabric_clock_mhz;
  config.sleep_scale = sleep_scale;
  for (const std::string& fault : faults)
    if (std::string error = apply_fault(fault, config.faults); !error.empty())
      usage_error("--fault " + fault + ": " + error);
  const bool live = !http.empty() && !no_http;
#if FASTCORNER_LIVE_VIEW
  live_view::Options live_view_options;
  if (live && !live_view::parse_listen_address(http, live_view_options))
    usage_error("--http: " + http + ": not [ADDR:]PORT");
#else
  if (live) std::fputs("live view: not in this build; running without the page\n", stderr);
#endif

  if (!state_report_path.empty()) g_state_report = new std::string(state_report_path);
  g_board = new emu::Board(config);
  HostSide side;
  side.board = g_board;
  if (!snapshot_dir.empty()) side.snapshots = new Snapshots(*g_board, snapshot_dir);
  if (!frame_counts_path.empty())
    side.frame_counts = new FrameCountsFile(*g_board, frame_counts_path);
    // Runs without the page when no port can be had: the demonstrator never fails for it.
#if FASTCORNER_LIVE_VIEW
  if (live) side.live_view = live_view::LiveView::start(*g_board, live_view_options).release();
#endif
  keep_host_side(side);
  xlnk_set_exit_step(stop_host_side_for_signal);
  return true;
}

const bool launched = launch(g_argc, g_argv);

// Runs after every exit handler and after the runtime's stop hook.
__attribute__((destructor(102))) void report_state() {
  if (g_board == nullptr || g_state_report == nullptr) return;
  if (std::FILE* file = std::fopen(g_state_report->c_str(), "w")) {
    std::fputs(state_report(*g_board).c_str(), file);
    std::fclose(file);
  }
}

}  // namespace
