#pragma once

#include <optional>
#include <string>

#include "symbol_file.h"

namespace collector {

// The collector's symbols folder, laid out as the stack walker reads it:
//   DEBUG_FILE/DEBUG_ID/NAME.sym          the symbol file
//   CODE_FILE/CODE_ID/debug-identity      "DEBUG_ID DEBUG_FILE": the same build
//                                         found by what a dump without CodeView
//                                         records still holds (name, time stamp, size)
// Files are written beside their place and renamed into it, so the walker never
// reads half a file; storing the same build again replaces it.
class SymbolStore {
 public:
  explicit SymbolStore(std::string root) : root_(std::move(root)) {}

  // Stores a symbol file (text from its MODULE line on) or converts a module
  // (a PE with DWARF) into one; file_name is the module's name as a dump lists it
  // (a PE does not hold it). False with a reason the uploader can act on.
  // kFailed: the folder could not be written (the upload may be sent again).
  enum class Result { kStored, kRejected, kFailed };
  Result Store(const std::string& content, const std::string& file_name, symbols::SymbolIdentity& identity,
               std::string& error);

  // The debug file and identifier stored for a module's code file and code
  // identifier (case of the file name ignored, as Windows does).
  std::optional<symbols::SymbolIdentity> FindByCode(const std::string& code_file, const std::string& code_id) const;

  const std::string& root() const { return root_; }

 private:
  Result StoreSymbolFile(const std::string& path, symbols::SymbolIdentity& identity, std::string& error);

  std::string root_;
};

}  // namespace collector
