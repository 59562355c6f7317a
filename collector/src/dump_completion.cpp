#include "dump_completion.h"

#include <fstream>
#include <iterator>

#include "module_ids.h"

namespace collector {
namespace {

const uint32_t kSignature = 0x504d444d;  // "MDMP"
const uint32_t kModuleListStream = 4;
const uint32_t kMaxStreams = 4096;
// MINIDUMP_MODULE: base (8), size (4), checksum (4), time stamp (4), name RVA (4),
// VS_FIXEDFILEINFO (52), CodeView location (size, RVA), misc location, reserved.
const size_t kModuleSize = 108;
const size_t kTimeStampAt = 16;
const size_t kSizeAt = 8;
const size_t kModuleNameAt = 20;
const size_t kCodeViewAt = 76;

uint32_t U32(const std::string& d, uint64_t at) {
  auto b = [&](uint64_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(d[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

void PutU32(std::string& d, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(value >> (8 * i));
}

bool Has(const std::string& d, uint64_t at, uint64_t size) { return at <= d.size() && size <= d.size() - at; }

// MINIDUMP_STRING: byte length, then UTF-16LE. Module names are paths; only their
// ASCII form matters for finding symbols, so other characters become '?'.
std::string ModuleName(const std::string& d, uint32_t rva) {
  if (!Has(d, rva, 4)) return "";
  uint32_t bytes = U32(d, rva);
  if (!Has(d, uint64_t{rva} + 4, bytes)) return "";
  std::string name;
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    unsigned unit = static_cast<unsigned char>(d[rva + 4 + i]) | static_cast<unsigned char>(d[rva + 5 + i]) << 8;
    name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return name;
}

// A CodeView record that names a debug file. Wine writes none; Windows writes the
// module's own, which names none when the module was linked with --build-id alone.
bool NamesDebugFile(const std::string& d, uint64_t module) {
  uint32_t size = U32(d, module + kCodeViewAt), rva = U32(d, module + kCodeViewAt + 4);
  const uint32_t kNameAt = 24;  // "RSDS", GUID, age
  if (size == 0) return false;
  if (size <= kNameAt || !Has(d, rva, size) || d.compare(rva, 4, "RSDS") != 0) return true;  // not ours to judge
  return d[rva + kNameAt] != '\0';
}

}  // namespace

int CompleteModuleRecords(const std::string& dump_path, const SymbolStore& store, const std::string& out_path,
                          std::string& error) {
  std::ifstream in(dump_path, std::ios::binary);
  if (!in) {
    error = "cannot open dump";
    return -1;
  }
  std::string dump(std::istreambuf_iterator<char>(in), {});
  if (!Has(dump, 0, 16) || U32(dump, 0) != kSignature) {
    error = "not a minidump";
    return -1;
  }
  uint32_t streams = U32(dump, 8), directory = U32(dump, 12);
  if (streams > kMaxStreams || !Has(dump, directory, uint64_t{streams} * 12)) {
    error = "truncated minidump (stream directory)";
    return -1;
  }
  int completed = 0;
  for (uint32_t i = 0; i < streams; ++i) {
    uint64_t entry = directory + uint64_t{i} * 12;
    if (U32(dump, entry) != kModuleListStream) continue;
    uint32_t list = U32(dump, entry + 8);
    if (!Has(dump, list, 4) || !Has(dump, uint64_t{list} + 4, uint64_t{U32(dump, list)} * kModuleSize)) {
      error = "truncated minidump (module list)";
      return -1;
    }
    uint32_t count = U32(dump, list);
    for (uint32_t m = 0; m < count; ++m) {
      uint64_t module = uint64_t{list} + 4 + m * kModuleSize;
      if (NamesDebugFile(dump, module)) continue;  // the walker can look this one up
      std::string code_file = symbols::BaseName(ModuleName(dump, U32(dump, module + kModuleNameAt)));
      auto identity = store.FindByCode(
          code_file, symbols::CodeIdentifier(U32(dump, module + kTimeStampAt), U32(dump, module + kSizeAt)));
      symbols::CodeViewRecord record;
      if (!identity || !symbols::ParseDebugIdentifier(identity->debug_id, record.guid, record.age)) continue;
      record.debug_file = identity->debug_file;
      std::string bytes = symbols::CodeViewBytes(record);
      dump.resize((dump.size() + 3) & ~size_t{3}, '\0');
      if (dump.size() + bytes.size() > UINT32_MAX) break;
      PutU32(dump, module + kCodeViewAt, static_cast<uint32_t>(bytes.size()));
      PutU32(dump, module + kCodeViewAt + 4, static_cast<uint32_t>(dump.size()));
      dump += bytes;
      ++completed;
    }
  }
  if (completed == 0) return 0;
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(dump.data(), static_cast<std::streamsize>(dump.size()));
  out.close();
  if (!out) {
    error = "cannot write the completed dump";
    return -1;
  }
  return completed;
}

}  // namespace collector
