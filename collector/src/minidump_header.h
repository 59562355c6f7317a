#pragma once

#include <cstdint>
#include <string>

namespace collector {

struct MinidumpFacts {
  bool has_exception = false;
  uint32_t exception_code = 0;
  // Where the crashing thread's registers lie (MINIDUMP_LOCATION_DESCRIPTOR).
  uint32_t context_size = 0;
  uint32_t context_rva = 0;
};

// Reads the file's header and stream directory; false (with a reason) when it is not
// a minidump or its directory lies outside the file.
bool ReadMinidumpFacts(const std::string& path, MinidumpFacts& facts, std::string& error);

// "0xC0000005"
std::string HexCode(uint32_t code);

}  // namespace collector
