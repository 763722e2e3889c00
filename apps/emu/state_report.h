// What a run left on the emulated board, as text a test can read after the process
// has ended: one "name: value" line each.
#pragma once

#include <string>

#include "emu/board.h"

std::string state_report(emu::Board& board);
