#pragma once

#include <libdwarf/libdwarf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace symbols {

struct LineRange {
  uint32_t rva = 0;
  uint32_t size = 0;
  uint32_t line = 0;
  uint32_t file = 0;  // index into Functions::files
};

struct Function {
  uint32_t rva = 0;
  uint32_t size = 0;
  std::string name;  // demangled, with its scope
  std::vector<LineRange> lines;
};

struct Functions {
  std::vector<std::string> files;
  std::vector<Function> functions;  // sorted by rva, no two at one address
};

// Every function with code (DW_TAG_subprogram with an address range; a function
// split into parts by the optimizer gives one entry per part) and the line table
// rows that fall inside it, with addresses made relative to image_base.
bool ReadFunctions(Dwarf_Debug dbg, uint32_t image_base, Functions& out, std::string& error);

}  // namespace symbols
