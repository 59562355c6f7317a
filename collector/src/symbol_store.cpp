/*
 * Writes uploaded symbols into the store folder in two stages. Each piece is first written under
 * .incoming with a name unique to this process and call, then renamed to its final place. Store
 * either converts an uploaded PE (content starting with "MZ") into a symbol file or keeps the text
 * as sent. StoreSymbolFile then reads the identity from the result, refuses anything not for
 * windows, and files the symbols by debug file and id. When the symbol file names a code file, it
 * also writes a one-line index by code file and id, which FindByCode reads back.
 */
#include "symbol_store.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "durable_folder.h"

namespace collector {
namespace {

namespace fs = std::filesystem;

// The index file's name under CODE_FILE/CODE_ID; writing and reading both use it.
const char kIdentityFile[] = "debug-identity";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A name in the folder of pieces in progress, unique across threads and collectors.
std::string TemporaryPath(const std::string& root, const std::string& suffix) {
  // The process id plus a per-process counter keeps names apart across collectors sharing the
  // folder and across threads of one process; e.g. the third call in process 4120 with suffix
  // ".sym" gives .incoming/4120-2.sym.
  static std::atomic<unsigned long long> counter{0};
  std::string folder = root + "/.incoming";
  std::error_code ec;  // a folder that cannot be made fails the write that follows
  fs::create_directories(folder, ec);
  return folder + "/" + std::to_string(getpid()) + "-" + std::to_string(counter++) + suffix;
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // False when the open, any write or the close failed.
  return static_cast<bool>(out);
}

// On failure the source is removed so .incoming keeps no stray pieces; a rename onto an existing
// file replaces it.
bool MoveInto(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  fs::rename(from, to, ec);
  if (ec) {
    error = "cannot store the symbol file: " + ec.message();
    fs::remove(from, ec);
    return false;
  }
  return true;
}

bool LooksLikeModule(const std::string& content) { return content.size() >= 2 && content.compare(0, 2, "MZ") == 0; }

}  // namespace

SymbolStore::Result SymbolStore::Store(const std::string& content, const std::string& file_name,
                                       symbols::SymbolIdentity& identity, std::string& error) {
  std::string sym_path = TemporaryPath(root_, ".sym");
  if (LooksLikeModule(content)) {
    // Kept under its own name in a folder of its own: the symbol file names the
    // module by its file name.
    std::string module_folder = TemporaryPath(root_, ".module");
    std::string module_path = module_folder + "/" + SafeFileName(file_name);
    std::error_code ec;
    fs::create_directories(module_folder, ec);
    // Any failure removes the whole module folder, not just the file.
    if (ec || !WriteFile(module_path, content)) {
      fs::remove_all(module_folder, ec);
      error = "cannot keep the uploaded module";
      return Result::kFailed;
    }
    std::ofstream out(sym_path, std::ios::binary | std::ios::trunc);
    bool converted = symbols::WriteSymbolFile(module_path, out, error);
    out.close();
    // The module copy is removed whether or not conversion worked; only the symbol file goes on.
    fs::remove_all(module_folder, ec);
    // A failed conversion is the upload's fault (kRejected, with the converter's message); a
    // conversion whose output could not be written is the folder's (kFailed).
    if (!converted || !out) {
      fs::remove(sym_path, ec);
      if (converted) error = "cannot write the symbol file";
      return converted ? Result::kFailed : Result::kRejected;
    }
  } else if (!WriteFile(sym_path, content)) {
    error = "cannot keep the uploaded symbol file";
    return Result::kFailed;
  }
  return StoreSymbolFile(sym_path, identity, error);
}

SymbolStore::Result SymbolStore::StoreSymbolFile(const std::string& path, symbols::SymbolIdentity& identity,
                                                 std::string& error) {
  std::ifstream in(path, std::ios::binary);
  bool read = symbols::ReadSymbolIdentity(in, identity, error);
  in.close();
  std::error_code ec;
  // Only windows symbols are kept. A file whose identity cannot be read is rejected with the
  // reader's message, and either way the temporary file is removed.
  if (!read || identity.os != "windows") {
    if (read) error = "symbols for " + identity.os + " modules are not taken";
    fs::remove(path, ec);
    return Result::kRejected;
  }
  if (!MoveInto(path, root_ + "/" + symbols::SymbolPath(identity), error)) return Result::kFailed;
  // Without a code file there is nothing to index by, so the symbol file alone is stored.
  if (identity.code_file.empty()) return Result::kStored;
  std::string index = TemporaryPath(root_, ".identity");
  // One line, "DEBUG_ID DEBUG_FILE", in the order FindByCode parses it back.
  if (!WriteFile(index, identity.debug_id + " " + identity.debug_file + "\n")) {
    error = "cannot write the code identifier's index";
    return Result::kFailed;
  }
  // The code file is lowercased here and in FindByCode, so lookups ignore its case; the code id is
  // kept as given.
  return MoveInto(index, root_ + "/" + Lower(identity.code_file) + "/" + identity.code_id + "/" + kIdentityFile, error)
             ? Result::kStored
             : Result::kFailed;
}

std::optional<symbols::SymbolIdentity> SymbolStore::FindByCode(const std::string& code_file,
                                                                const std::string& code_id) const {
  std::string name = Lower(code_file);
  // Refuses names that would reach outside one CODE_FILE/CODE_ID folder: an empty name, a slash in
  // either part, or "." and "..".
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      code_id.find('/') != std::string::npos || code_id.empty())
    return std::nullopt;
  std::ifstream in(root_ + "/" + name + "/" + code_id + "/" + kIdentityFile);
  symbols::SymbolIdentity identity;
  // The debug id is the first word; the rest of the line after the spaces is the debug file, so a
  // debug file name containing spaces survives.
  if (!(in >> identity.debug_id) || !std::getline(in >> std::ws, identity.debug_file) || identity.debug_file.empty())
    return std::nullopt;
  // The index holds only the two ids, so os and cpu are set here, and the code file is returned as
  // the caller spelled it.
  identity.os = "windows";
  identity.cpu = "x86";
  identity.code_file = code_file;
  identity.code_id = code_id;
  return identity;
}

}  // namespace collector
