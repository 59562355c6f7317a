#pragma once

#include <cstdint>
#include <string>

namespace symbols {

// A CodeView (RSDS) record: the build's GUID as stored in the file, its age and
// the debug file it names.
struct CodeViewRecord {
  uint8_t guid[16] = {};
  uint32_t age = 0;
  std::string debug_file;
};

// The identifiers a stack walker computes for a Windows module, in its formatting:
// the debug identifier is the GUID's three leading fields read little-endian, its
// eight trailing bytes, then the age, upper-case ("%08X%04X%04X" + 8 x "%02X" + "%x");
// the code identifier is the header's time stamp and image size ("%08X%x").
std::string DebugIdentifier(const uint8_t guid[16], uint32_t age);
std::string CodeIdentifier(uint32_t time_date_stamp, uint32_t size_of_image);

// The reverse of DebugIdentifier; false when text is not one.
bool ParseDebugIdentifier(const std::string& text, uint8_t guid[16], uint32_t& age);

// The record's bytes as a module or minidump holds them: "RSDS", GUID, age, name, NUL.
std::string CodeViewBytes(const CodeViewRecord& record);

// The last component of a Windows or POSIX path.
std::string BaseName(const std::string& path);

}  // namespace symbols
