/*
 * Builds the text symbol file from the PE headers and, when the file has DWARF, from libdwarf's
 * functions and CFI. Lines are written in a fixed order: MODULE, INFO CODE_ID, FILE, FUNC with
 * line rows, PUBLIC and STACK CFI. It also reads a file's MODULE and INFO lines back and derives
 * the folder path a walker searches.
 */
#include "symbol_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "dwarf_cfi.h"
#include "demangle.h"
#include "dwarf_functions.h"
#include "dwarf_session.h"
#include "pe_image.h"

namespace symbols {
namespace {

// Names that would break the line format (a record per line) are kept on one line.
std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

bool ValidName(const std::string& name) {
  // SymbolPath joins the name into a path, so it must be a single component.
  return !name.empty() && name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

bool ValidHex(const std::string& text) {
  return !text.empty() && text.size() <= 64 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

}  // namespace

bool WriteSymbolFile(const std::string& module_path, std::ostream& out, std::string& error) {
  PeImage image;
  if (!ReadPeImage(module_path, image, error)) return false;
  if (!image.codeview) {
    error = image.code_file + " has no CodeView record: link it with -Wl,--build-id";
    return false;
  }
  // Without a debug file name the walker has no folder to look in: name the module's.
  std::string debug_file = BaseName(image.codeview->debug_file);
  // BaseName returns empty for a missing name or one ending in a separator.
  if (debug_file.empty()) debug_file = image.code_file;
  DwarfSession dwarf;
  Functions functions;
  // Open succeeds with a null handle when there is no DWARF, which leaves functions empty and
  // skips FUNC and STACK CFI.
  if (!dwarf.Open(module_path, error)) return false;
  if (dwarf.dbg() && !ReadFunctions(dwarf.dbg(), image.image_base, functions, error)) return false;

  out << "MODULE windows x86 " << DebugIdentifier(image.codeview->guid, image.codeview->age) << " "
      << OneLine(debug_file) << "\n";
  out << "INFO CODE_ID " << CodeIdentifier(image.time_date_stamp, image.size_of_image) << " "
      << OneLine(image.code_file) << "\n";
  for (size_t i = 0; i < functions.files.size(); ++i) out << "FILE " << i << " " << OneLine(functions.files[i]) << "\n";
  for (const auto& f : functions.functions) {
    // Addresses and sizes are hex, while line numbers and file indexes are decimal.
    out << "FUNC " << std::hex << f.rva << " " << f.size << " 0 " << std::dec << OneLine(f.name) << "\n";
    for (const auto& l : f.lines)
      out << std::hex << l.rva << " " << l.size << " " << std::dec << l.line << " " << l.file << "\n";
  }
  // Exported names, then the symbol table's functions where no FUNC record covers
  // them (code without DWARF, such as the static runtime): the walker names an
  // address by the closest PUBLIC below it, which must not be an unrelated export.
  std::map<uint32_t, std::string> publics;
  // emplace keeps the first name for an RVA, so an export wins over a symbol-table name, and the
  // map writes PUBLIC lines in ascending RVA order.
  for (const auto& e : image.exports) publics.emplace(e.rva, e.name);
  auto covered = [&](uint32_t rva) {
    auto after = std::upper_bound(functions.functions.begin(), functions.functions.end(), rva,
                                  [](uint32_t a, const Function& f) { return a < f.rva; });
    // This relies on functions being sorted by rva. A function at 0x1000 of size 0x20 covers
    // 0x101f but not 0x1020.
    return after != functions.functions.begin() && rva - std::prev(after)->rva < std::prev(after)->size;
  };
  for (const auto& f : image.functions)
    if (!covered(f.rva)) publics.emplace(f.rva, f.name);
  for (const auto& [rva, raw] : publics) {
    // Only "_Z" names are demangled, and an empty result falls back to the raw name.
    std::string name = raw.rfind("_Z", 0) == 0 ? Demangle(raw) : "";
    out << "PUBLIC " << std::hex << rva << std::dec << " 0 " << OneLine(name.empty() ? raw : name) << "\n";
  }
  if (dwarf.dbg()) WriteStackCfi(dwarf.dbg(), image.image_base, out);
  if (!out) {
    error = "cannot write the symbol file";
    return false;
  }
  return true;
}

bool ReadSymbolIdentity(std::istream& in, SymbolIdentity& identity, std::string& error) {
  std::string line;
  if (!std::getline(in, line) || line.rfind("MODULE ", 0) != 0) {
    error = "not a symbol file (no MODULE line first)";
    return false;
  }
  // A trailing CR is removed so files with CRLF line ends parse.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream fields(line.substr(7));
  fields >> identity.os >> identity.cpu >> identity.debug_id;
  // The rest of the line after whitespace is the debug file, so it may contain spaces.
  std::getline(fields >> std::ws, identity.debug_file);
  if (!ValidHex(identity.debug_id) || !ValidName(identity.debug_file)) {
    error = "malformed MODULE line";
    return false;
  }
  // INFO lines, when present, come right after the MODULE line.
  while (std::getline(in, line) && line.rfind("INFO ", 0) == 0) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream info(line.substr(5));
    std::string kind, code_id, code_file;
    info >> kind >> code_id;
    std::getline(info >> std::ws, code_file);
    if (kind == "CODE_ID" && ValidHex(code_id) && ValidName(code_file)) {
      identity.code_id = code_id;
      identity.code_file = code_file;
    }
  }
  return true;
}

std::string SymbolPath(const SymbolIdentity& identity) {
  std::string name = identity.debug_file;
  // The match ignores case, and a name of just ".pdb" keeps it: "app.PDB" with id "AB1" gives
  // "app.PDB/AB1/app.sym".
  std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : "";
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == ".pdb") name.resize(name.size() - 4);
  return identity.debug_file + "/" + identity.debug_id + "/" + name + ".sym";
}

}  // namespace symbols
