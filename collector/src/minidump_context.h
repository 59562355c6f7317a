#pragma once

#include <string>
#include <vector>

#include "minidump_header.h"

namespace collector {

struct Register {
  std::string name;
  std::string value;  // "0x004017ba", at the register's width
};

// The registers of a thread context as a dump stores it: 32-bit x86 (716 bytes) or
// x86-64 (1232 bytes); nothing for other layouts.
std::vector<Register> DecodeContext(const std::string& bytes);

// The crashing thread's registers from the dump's exception stream; nothing when the
// dump has no exception or the context lies outside the file.
std::vector<Register> ReadCrashRegisters(const std::string& dump_path, const MinidumpFacts& facts);

}  // namespace collector
