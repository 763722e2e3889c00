// Trace calls: any sequence of events (any id, any type), monitor stops and
// clean-ups, recorded in the software list or by a hardware monitor. An accepted
// event reaches the monitor word, or the trace file in recording order with rising
// time stamps; a rejected one prints its message and is dropped; a clean-up with
// nothing recorded writes no file and leaves no mapping behind; nothing else is
// printed.
#include <sys/mman.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emu/board_builder.h"
#include "fuzz_support.h"
#include "sds_trace_linux.h"
#include "xlnk-perf.h"

namespace {

constexpr uint32_t kMonitor = 0x01000010;  // a word of DDR stands in for the monitor
constexpr uint32_t kStopWord = 12;         // the monitor's stop word, after the event word
// Written into a word before each call, so any write by the trace code changes it.
constexpr uint32_t kUntouched = 0xDEADBEEF;
// The 52-character rule printed above and below the software trace listing.
const std::string kRule(52, '@');

struct Event {
  uint32_t type;
  uint32_t id;
};

struct Session {
  // Each read of this clock advances it (by 1000, as set at start-up), so successive time stamps
  // keep rising.
  std::shared_ptr<emu::SteppedClock> clock = std::make_shared<emu::SteppedClock>();
  std::unique_ptr<emu::Board> board;
  // Live mapping count taken right after xlnkCounterMap, so that mapping counts as the baseline.
  size_t base_mappings = 0;
};

Session* session = nullptr;

// Views four bytes of emulated DDR at a physical address as one word that can be read and written.
uint32_t& ddr_word(uint32_t physical) {
  return *reinterpret_cast<uint32_t*>(session->board->memory().ddr(physical));
}

std::string read_file(const char* path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path, "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    std::fclose(file);
  }
  return bytes;
}

// Reads count bytes as little-endian, starting from the highest byte: the bytes 01 02 at at give
// 0x0201.
uint64_t le(const std::string& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// What one input is expected to do, built up call by call.
struct Model {
  bool hardware = false;
  // True from setup in hardware mode until the next clean-up, which unmaps the monitor.
  bool monitor_mapped = false;
  bool display = false;
  // Kept across the events of one input so each clean-up can check the whole trace file, record by
  // record.
  std::vector<Event> recorded;  // software events since the last clean-up
  // Kept across the clean-ups of one input, so time stamps must also rise from one trace file to
  // the next.
  uint64_t last_timestamp = 0;
  std::string err;
  std::string out;
};

void trace_event(Model& m, uint32_t id, uint32_t type) {
  uint32_t& word = ddr_word(kMonitor);
  word = kUntouched;
  const unsigned long long count = sds_trace_count;
  sds_trace(id, type);
  // An event is accepted only when its type is EVENT_START or EVENT_STOP and its id is at most
  // SDS_TRACE_MAX_ID; the type check comes first, so an event bad in both ways prints only the
  // type message.
  const bool accepted = (type == EVENT_START || type == EVENT_STOP) && id <= SDS_TRACE_MAX_ID;
  if (type != EVENT_START && type != EVENT_STOP) {
    m.err +=
        "ERROR in sds_trace! Possible values for trace type are EVENT_START(4) or EVENT_STOP(5) "
        "only! You entered: " +
        std::to_string(type) + "\n\r";
  } else if (!accepted) {
    m.err += "ERROR in sds_trace! Range of trace IDs are from 0 to 4095 only!\n\r";
  } else if (m.hardware && !m.monitor_mapped) {
    // In hardware mode after a clean-up, the monitor is no longer mapped, so even an accepted
    // event prints this error.
    m.err += "ERROR in sds_trace! virtual address mapping error!!!\n\r";
  }
  const uint32_t want_word =
      accepted && m.monitor_mapped ? ((id << 4) & 0xFFFF) | (type & 0xF) : kUntouched;
  fcfuzz::check(word == want_word, "event " + std::to_string(id) + "/" + std::to_string(type) +
                                       " left the monitor word at " + std::to_string(word));
  // Only accepted software events join the list, and the global count must rise by exactly one for
  // each.
  if (accepted && !m.hardware) m.recorded.push_back(Event{type, id});
  fcfuzz::check(sds_trace_count == count + (accepted && !m.hardware ? 1 : 0),
                "software event count " + std::to_string(sds_trace_count));
}

void stop_monitor(Model& m) {
  // The stop word lies 12 bytes past the event word; sds_trace_stop must zero it while the monitor
  // is mapped and leave it alone otherwise.
  uint32_t& word = ddr_word(kMonitor + kStopWord);
  word = kUntouched;
  sds_trace_stop();
  fcfuzz::check(word == (m.monitor_mapped ? 0 : kUntouched), "the monitor stop word");
}

void clean_up(Model& m) {
  // The old file is removed first, so any file found afterwards was written by this clean-up.
  std::remove(SDS_TRACE_FILE);
  sds_trace_cleanup();
  m.monitor_mapped = false;
  const std::string file = read_file(SDS_TRACE_FILE);
  fcfuzz::check(head == nullptr && current == nullptr && sds_trace_count == 0,
                "the software list survived the clean-up");
  if (m.recorded.empty()) {
    fcfuzz::check(access(SDS_TRACE_FILE, F_OK) != 0, "a clean-up with no events wrote a file");
    return;
  }
  // Each record takes 16 bytes, so three events give a 48-byte file.
  fcfuzz::check(file.size() == 16 * m.recorded.size(),
                "trace file of " + std::to_string(file.size()) + " bytes for " +
                    std::to_string(m.recorded.size()) + " events");
  if (m.display) m.out += kRule + "\r\nSoftware Trace:\r\n";
  for (size_t i = 0; i < m.recorded.size(); ++i) {
    // Record layout: type in bytes 0 to 3, time stamp in bytes 4 to 11, id in bytes 12 to 15.
    const uint64_t type = le(file, 16 * i, 4);
    const uint64_t timestamp = le(file, 16 * i + 4, 8);
    const uint64_t id = le(file, 16 * i + 12, 4);
    fcfuzz::check(type == m.recorded[i].type && id == m.recorded[i].id,
                  "record " + std::to_string(i) + " is not the event recorded");
    fcfuzz::check(timestamp >= m.last_timestamp,
                  "time stamps go back at record " + std::to_string(i));
    m.last_timestamp = timestamp;
    if (m.display)
      m.out += std::to_string(timestamp) + " : ID:" + std::to_string(id) +
               (type == EVENT_START ? " START\r\n" : " STOP\r\n");
  }
  if (m.display)
    m.out += "--------------------------\r\nAccess trace data in file sds_trace_data.dat\r\n" +
             kRule + "\r\n";
  m.recorded.clear();
}

char folder[] = "/tmp/fc-fuzz-trace-XXXXXX";

void remove_folder() {
  std::remove(SDS_TRACE_FILE);
  // The folder is left before it is removed; rmdir succeeds only if the folder is empty, which is
  // why the trace file is removed first.
  if (chdir("/") == 0) rmdir(folder);
}

}  // namespace

// One board for the whole run, and a private working folder for the trace file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The trace file is written relative to the working folder, so each fuzzing process writes into
  // its own folder.
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) fcfuzz::fail("no working folder");
  std::atexit(remove_folder);
  session = new Session;
  session->clock->set_step_per_read(1000);
  session->board = emu::BoardBuilder().clock(session->clock).no_input().build();
  // The counter is mapped once for the whole run; its mapping is part of the baseline taken on the
  // next line.
  xlnkCounterMap();
  session->base_mappings = session->board->memory().live_mappings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Model m;
  m.hardware = in.ConsumeBool();
  m.display = in.ConsumeBool();
  // The globals the trace code keeps between calls are reset, so each input starts from the same
  // unmapped state whatever the previous input left behind.
  trace_monitor_base_addr = m.hardware ? kMonitor : 0;
  trace_monitor_virt_addr = nullptr;
  mapBase = MAP_FAILED;
  __sds_debug_display_trace = m.display ? 1 : 0;
  init = 0;

  // The capture starts before setup, so anything setup prints is compared as well.
  fcfuzz::StdioCapture io;
  sds_trace_setup();
  // The model assumes setup maps the monitor exactly when hardware mode gives it a base address.
  m.monitor_mapped = m.hardware;
  while (in.remaining_bytes() > 0) {
    // Selector 0 cleans up, 1 stops the monitor, and 2 to 7 record an event, so events are six
    // times as likely as either other action.
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        clean_up(m);
        break;
      case 1:
        stop_monitor(m);
        break;
      default: {
        const auto id = in.ConsumeIntegral<uint32_t>();
        const auto type = in.ConsumeIntegral<uint32_t>();
        trace_event(m, id, type);
        break;
      }
    }
  }
  // A final clean-up writes out the events still recorded and unmaps the monitor, so the mapping
  // count can be checked against the baseline.
  clean_up(m);
  const std::string out = io.out();
  const std::string err = io.err();
  fcfuzz::check(err == m.err, "standard error \"" + fcfuzz::escaped(err) + "\", expected \"" +
                                  fcfuzz::escaped(m.err) + "\"");
  fcfuzz::check(out == m.out, "standard output \"" + fcfuzz::escaped(out) + "\", expected \"" +
                                  fcfuzz::escaped(m.out) + "\"");
  fcfuzz::check(session->board->memory().live_mappings() == session->base_mappings,
                "a monitor mapping is left behind");
  // The file is removed so the next input starts without one.
  std::remove(SDS_TRACE_FILE);
  return 0;
}
