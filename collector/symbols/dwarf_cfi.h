#pragma once

#include <libdwarf/libdwarf.h>

#include <cstdint>
#include <ostream>

namespace symbols {

// Writes STACK CFI records for every FDE of .eh_frame and .debug_frame: a
// "STACK CFI INIT" at each FDE's start with the rules for .cfa, .ra and the saved
// registers, then a "STACK CFI" at every address where a rule changes. An FDE
// with a rule the stack walker's expressions cannot state (any DWARF expression
// beyond register + offset and dereference) is left out, so the walker falls back
// to its other ways for that function instead of using wrong rules. Returns the
// number of FDEs written.
size_t WriteStackCfi(Dwarf_Debug dbg, uint32_t image_base, std::ostream& out);

}  // namespace symbols
