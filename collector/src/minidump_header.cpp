/*
 * Reads just enough of a minidump file to learn whether it holds an exception, that exception's
 * code and where the crashing thread's context lies. ReadMinidumpFacts opens the file positioned
 * at its end to learn its size. It reads every 32-bit value through ReadU32, which refuses any
 * offset whose four bytes would pass that size. It checks the signature, bounds the whole stream
 * directory against the file, and walks its 12-byte entries, filling MinidumpFacts from each
 * exception stream it meets.
 */
#include "minidump_header.h"

#include <cstdio>
#include <fstream>

namespace collector {
namespace {

const uint32_t kSignature = 0x504d444d;  // "MDMP"
const uint32_t kExceptionStream = 6;
const uint32_t kMaxStreams = 4096;

bool ReadU32(std::ifstream& in, uint64_t offset, uint64_t file_size, uint32_t& value) {
  if (offset + 4 > file_size) return false;
  unsigned char b[4];
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  // Little-endian: bytes 01 02 03 04 give 0x04030201. The top byte is widened before its shift so
  // that bit 31 is never shifted into a signed int.
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

}  // namespace

std::string HexCode(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", code);
  return text;
}

bool ReadMinidumpFacts(const std::string& path, MinidumpFacts& facts, std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot open dump";
    return false;
  }
  uint64_t size = static_cast<uint64_t>(in.tellg());
  uint32_t signature = 0, streams = 0, directory = 0;
  if (!ReadU32(in, 0, size, signature) || signature != kSignature) {
    error = "not a minidump";
    return false;
  }
  // The cap bounds the loop and keeps the product small; with 10 streams at offset 100 the file
  // needs at least 100 + 120 = 220 bytes.
  if (!ReadU32(in, 8, size, streams) || !ReadU32(in, 12, size, directory) || streams > kMaxStreams ||
      directory + static_cast<uint64_t>(streams) * 12 > size) {
    error = "truncated minidump (stream directory)";
    return false;
  }
  for (uint32_t i = 0; i < streams; ++i) {
    uint64_t entry = directory + static_cast<uint64_t>(i) * 12;
    uint32_t type = 0, data_size = 0, rva = 0;
    if (!ReadU32(in, entry, size, type) || !ReadU32(in, entry + 4, size, data_size) ||
        !ReadU32(in, entry + 8, size, rva)) {
      error = "truncated minidump (stream directory)";
      return false;
    }
    // Every exception stream is read, so with more than one the last wins. The context location is
    // read only when the stream holds at least 168 bytes, else context_size and context_rva keep
    // their prior values.
    if (type != kExceptionStream) continue;
    // MINIDUMP_EXCEPTION_STREAM: thread id, alignment, then the record's code.
    if (data_size < 12 || !ReadU32(in, static_cast<uint64_t>(rva) + 8, size, facts.exception_code)) {
      error = "truncated minidump (exception stream)";
      return false;
    }
    // ...then the rest of the 152-byte record, then the thread context's location.
    if (data_size >= 168 && (!ReadU32(in, static_cast<uint64_t>(rva) + 160, size, facts.context_size) ||
                             !ReadU32(in, static_cast<uint64_t>(rva) + 164, size, facts.context_rva))) {
      error = "truncated minidump (exception stream)";
      return false;
    }
    facts.has_exception = true;
  }
  return true;
}

}  // namespace collector
