/*
 * Turns the raw CPU context saved with a dump's exception into named register values as hex text.
 * The context's byte length alone picks the layout. One size is read as 32-bit x86 fields, the
 * other as 64-bit amd64 fields plus a 32-bit flags word, and any other size gives no registers.
 */
#include "minidump_context.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace collector {
namespace {

const size_t kX86Size = 716;
const size_t kAmd64Size = 1232;

struct Field {
  const char* name;
  size_t offset;
};

// Offsets into the CONTEXT structures of each processor.
const Field kX86[] = {{"eip", 0xB8}, {"esp", 0xC4}, {"ebp", 0xB4}, {"eax", 0xB0}, {"ebx", 0xA4},
                      {"ecx", 0xAC}, {"edx", 0xA8}, {"esi", 0xA0}, {"edi", 0x9C}, {"eflags", 0xC0}};
const Field kAmd64[] = {{"rip", 0xF8}, {"rsp", 0x98}, {"rbp", 0xA0}, {"rax", 0x78}, {"rbx", 0x90}, {"rcx", 0x80},
                        {"rdx", 0x88}, {"rsi", 0xA8}, {"rdi", 0xB0}, {"r8", 0xB8},  {"r9", 0xC0},  {"r10", 0xC8},
                        {"r11", 0xD0}, {"r12", 0xD8}, {"r13", 0xE0}, {"r14", 0xE8}, {"r15", 0xF0}};
const size_t kAmd64Flags = 0x44;  // 32 bits, unlike the other registers

// Assembles width bytes in little-endian order: for example, bytes 78 56 34 12 give 0x12345678.
// Every table offset plus its width lies inside the buffer of the matching size.
uint64_t Little(const std::string& bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return value;
}

std::string Hex(uint64_t value, size_t width) {
  char text[24];
  // Width 4 pads to 8 digits and otherwise to 16, so each register's text has a fixed width.
  std::snprintf(text, sizeof text, width == 4 ? "0x%08llx" : "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::vector<Register> DecodeContext(const std::string& bytes) {
  std::vector<Register> out;
  if (bytes.size() == kX86Size) {
    for (const auto& f : kX86) out.push_back({f.name, Hex(Little(bytes, f.offset, 4), 4)});
  } else if (bytes.size() == kAmd64Size) {
    for (const auto& f : kAmd64) out.push_back({f.name, Hex(Little(bytes, f.offset, 8), 8)});
    out.push_back({"eflags", Hex(Little(bytes, kAmd64Flags, 4), 4)});
  }
  return out;
}

std::vector<Register> ReadCrashRegisters(const std::string& dump_path, const MinidumpFacts& facts) {
  // Only a dump that has an exception and one of the two known context sizes is read at all.
  if (!facts.has_exception || (facts.context_size != kX86Size && facts.context_size != kAmd64Size)) return {};
  std::ifstream in(dump_path, std::ios::binary);
  std::string bytes(facts.context_size, '\0');
  in.seekg(facts.context_rva);
  // A short file, or an offset past its end, fails the read and yields no registers.
  if (!in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()))) return {};
  return DecodeContext(bytes);
}

}  // namespace collector
