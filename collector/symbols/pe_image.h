#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module_ids.h"

namespace symbols {

struct Export {
  std::string name;
  uint32_t rva = 0;
};

// What the symbol file needs from a 32-bit PE's headers: where it loads, how the
// stack walker identifies it, and the names it exports. The DWARF is read by
// libdwarf from the same file.
struct PeImage {
  std::string code_file;  // the file's base name, as a minidump's module list names it
  uint32_t image_base = 0;
  uint32_t size_of_image = 0;
  uint32_t time_date_stamp = 0;
  std::optional<CodeViewRecord> codeview;
  std::vector<Export> exports;  // forwarders left out
  // Function symbols of the COFF symbol table (kept unless the module was
  // stripped), names without the leading underscore of i386 C names.
  std::vector<Export> functions;
};

// False with a reason when the file is not a 32-bit x86 PE or a header or table
// lies outside it.
bool ReadPeImage(const std::string& path, PeImage& image, std::string& error);

}  // namespace symbols
