#pragma once

#include <string>

#include "symbol_store.h"

namespace collector {

// A dump written under Wine lists every module without its CodeView record, so
// the stack walker knows no debug file or identifier to look symbols up by (nor
// does it for a record that names no debug file). For each such module whose code
// file and code identifier (time stamp and image size, which the dump keeps) the
// store knows, a copy of the dump gets the record its symbols were stored under. Returns the number of modules completed; the
// copy is written to out_path only when that is above zero. -1 with a reason when
// the dump's module list cannot be read or the copy cannot be written.
int CompleteModuleRecords(const std::string& dump_path, const SymbolStore& store, const std::string& out_path,
                          std::string& error);

}  // namespace collector
