// Board faults by name, as the launcher's --fault option takes them.
#pragma once

#include <string>

#include "emu/faults.h"

// "name" or "name=value"; returns an error text, empty when the fault was applied.
std::string apply_fault(const std::string& text, emu::Faults& faults);
// The accepted names, for the help text.
std::string fault_names();
