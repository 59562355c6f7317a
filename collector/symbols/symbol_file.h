#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace symbols {

// Who a symbol file is for: its MODULE line and INFO CODE_ID line.
struct SymbolIdentity {
  std::string os, cpu;
  std::string debug_id, debug_file;
  std::string code_id, code_file;  // empty when the file has no INFO CODE_ID line
};

// Writes the text symbol file of a 32-bit PE with DWARF: MODULE, INFO CODE_ID, FILE,
// FUNC with line records, PUBLIC for exports, STACK CFI. False with a reason when
// the module is no such PE, has no CodeView record (the walker finds symbols by
// it) or its DWARF cannot be read; a module without DWARF still gives its
// identity and exports.
bool WriteSymbolFile(const std::string& module_path, std::ostream& out, std::string& error);

// Reads the identity from the first lines of a symbol file; false with a reason when
// the MODULE line is missing or malformed.
bool ReadSymbolIdentity(std::istream& in, SymbolIdentity& identity, std::string& error);

// The path a stack walker looks in, below its symbols folder:
// DEBUG_FILE/DEBUG_ID/NAME.sym, NAME being the debug file without ".pdb".
std::string SymbolPath(const SymbolIdentity& identity);

}  // namespace symbols
