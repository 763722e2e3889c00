/*
 * Builds the report through one line helper, in a fixed order: the marker file, the driver's
 * devices and counters (a single "no driver" line when it is absent), mappings and open board
 * files, then frame_counts's text appended as given.
 */
#include "state_report.h"

#include <cstdio>

#include "emu/kernel/xlnk.h"
#include "frame_counts.h"

std::string state_report(emu::Board& board) {
  std::string text;
  auto line = [&text](const char* name, const std::string& value) {
    text += name;
    text += ": ";
    text += value;
    text += '\n';
  };
  line("marker", board.files().exists("/xlnk_reg_done") ? "present" : "absent");
  if (const auto* xlnk = board.component<emu::XlnkDriver>()) {
    std::string devices;
    for (const auto& d : xlnk->devices()) {
      char entry[48];
      // Entries are space-separated: physical 0x1000 with number 2 gives "0x00001000/uio2"; an
      // empty list prints "none".
      std::snprintf(entry, sizeof entry, "%s0x%08x/uio%u", devices.empty() ? "" : " ", d.physical,
                    d.number);
      devices += entry;
    }
    line("registered devices", devices.empty() ? "none" : devices);
    line("driver buffers", std::to_string(xlnk->buffers().size()));
    line("driver init requests", std::to_string(xlnk->init_count()));
    line("driver reset requests", std::to_string(xlnk->reset_count()));
  } else {
    line("registered devices", "no driver");
  }
  line("mappings", std::to_string(board.memory().live_mappings()));
  line("open board files", std::to_string(board.files().open_count()));
  text += frame_counts(board);
  return text;
}
