#pragma once

#include "symbol_store.h"
#include "upload.h"

namespace collector {

// Accepts symbols: the part symbol_file holds a symbol file or the module itself
// (a PE with DWARF), which is converted on arrival. The answer's id names the
// stored build: "DEBUG_FILE/DEBUG_ID".
class SymbolIntake {
 public:
  explicit SymbolIntake(SymbolStore& store) : store_(store) {}

  ServiceResult Submit(const Upload& upload);

 private:
  SymbolStore& store_;
};

extern const char kSymbolPart[];

}  // namespace collector
