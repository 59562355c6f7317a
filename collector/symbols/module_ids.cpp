/*
 * Turns a CodeView GUID and age, and a PE header's time stamp and image size, into the stack
 * walker's hex identifiers, and parses the debug identifier back. Le32 and PutLe handle
 * little-endian order in opposite directions for the formatter and the parser. It also rebuilds a
 * record's raw bytes and takes a path's base name.
 */
#include "module_ids.h"

#include <cstdio>
#include <cstdlib>

namespace symbols {
namespace {

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened before its shift, so a byte of 0x80 or more cannot land in an int's
  // sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe(uint8_t* p, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// False when the digits run past the text or any digit is not hex; both letter cases are accepted.
bool HexValue(const std::string& text, size_t at, size_t digits, uint32_t& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    char c = text[i];
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return false;
    value = value << 4 | static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace

std::string DebugIdentifier(const uint8_t guid[16], uint32_t age) {
  char text[48];
  // The 16 bytes 78 56 34 12 … begin the text "12345678". The longest result has 32 GUID digits, 8
  // age digits and a NUL, which fits in 48.
  std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X%x", Le32(guid),
                guid[4] | (guid[5] << 8), guid[6] | (guid[7] << 8), guid[8], guid[9], guid[10], guid[11],
                guid[12], guid[13], guid[14], guid[15], age);
  return text;
}

std::string CodeIdentifier(uint32_t time_date_stamp, uint32_t size_of_image) {
  char text[24];
  std::snprintf(text, sizeof text, "%08X%x", time_date_stamp, size_of_image);
  return text;
}

bool ParseDebugIdentifier(const std::string& text, uint8_t guid[16], uint32_t& age) {
  // The text holds 32 GUID digits and then one to eight age digits, so the age fits in 32 bits; an
  // age of 1 gives 33 characters.
  if (text.size() < 33 || text.size() > 40) return false;
  uint32_t v = 0;
  if (!HexValue(text, 0, 8, v)) return false;
  PutLe(guid, v, 4);
  if (!HexValue(text, 8, 4, v)) return false;
  PutLe(guid + 4, v, 2);
  if (!HexValue(text, 12, 4, v)) return false;
  PutLe(guid + 6, v, 2);
  for (size_t i = 0; i < 8; ++i) {
    if (!HexValue(text, 16 + 2 * i, 2, v)) return false;
    guid[8 + i] = static_cast<uint8_t>(v);
  }
  return HexValue(text, 32, text.size() - 32, age);
}

std::string CodeViewBytes(const CodeViewRecord& record) {
  std::string bytes = "RSDS";
  // The GUID may hold NUL bytes, so it is appended with an explicit length.
  bytes.append(reinterpret_cast<const char*>(record.guid), 16);
  uint8_t age[4];
  PutLe(age, record.age, 4);
  bytes.append(reinterpret_cast<const char*>(age), 4);
  bytes += record.debug_file;
  bytes.push_back('\0');
  return bytes;
}

std::string BaseName(const std::string& path) {
  // With no separator the whole path is returned; a trailing separator gives an empty name.
  size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace symbols
