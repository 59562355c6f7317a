/*
 * Loads the whole file into memory, checks its headers for a 32-bit x86 PE and reads the section
 * table. It then fills PeImage from the export directory, the debug directory's CodeView record
 * and the COFF symbol table. RVAs reach file bytes through FileOffset over the sections. A bad
 * header fails the read, while a directory or record that does not fit is skipped.
 */
#include "pe_image.h"

#include <fstream>
#include <iterator>

namespace symbols {
namespace {

const uint16_t kMachineI386 = 0x14c;
const uint16_t kPe32Magic = 0x10b;
const uint32_t kExportDirectory = 0;
const uint32_t kDebugDirectory = 6;
const uint32_t kDebugTypeCodeView = 2;
const size_t kDebugEntrySize = 28;
const size_t kSectionHeaderSize = 40;

// U16 and U32 read without a bounds check, so each read must lie in a range already checked by Has
// or FileOffset.
class Bytes {
 public:
  explicit Bytes(std::string data) : data_(std::move(data)) {}
  // Written as size <= size() - offset so that offset + size cannot overflow; offset 10 and size 5
  // on 12 bytes fail because 5 > 2.
  bool Has(uint64_t offset, uint64_t size) const { return offset <= data_.size() && size <= data_.size() - offset; }
  uint32_t U16(uint64_t at) const { return U8(at) | U8(at + 1) << 8; }
  uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
  const char* At(uint64_t at) const { return data_.data() + at; }
  // A NUL-terminated string inside the file; empty when it runs off the end.
  std::string CString(uint64_t at) const {
    if (at >= data_.size()) return "";
    size_t end = data_.find('\0', at);
    return end == std::string::npos ? "" : data_.substr(at, end - at);
  }

 private:
  uint32_t U8(uint64_t at) const { return static_cast<unsigned char>(data_[at]); }
  std::string data_;
};

struct Section {
  uint32_t rva, virtual_size, raw_offset, raw_size;
};

// File offset of an RVA, or nothing when no section's raw data holds size bytes there.
std::optional<uint64_t> FileOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t size) {
  for (const auto& s : sections) {
    // A section matches over the larger of its two sizes, but the bytes must lie in raw data. With
    // rva 0x1000, virtual 0x300 and raw 0x200, rva 0x1250 matches, yet 0x250 + size exceeds 0x200,
    // which gives nothing.
    uint64_t span = std::max(s.virtual_size, s.raw_size);
    if (rva >= s.rva && rva - s.rva < span) {
      uint64_t inside = rva - s.rva;
      if (inside + size > s.raw_size) return std::nullopt;
      return s.raw_offset + inside;
    }
  }
  return std::nullopt;
}

void ReadExports(const Bytes& file, const std::vector<Section>& sections, uint32_t dir_rva, uint32_t dir_size,
                 PeImage& image) {
  // At +20 and +24 are the counts, and at +28, +32 and +36 are the RVAs of the address, name and
  // ordinal tables.
  auto dir = FileOffset(sections, dir_rva, 40);
  if (!dir) return;
  uint32_t functions = file.U32(*dir + 20), names = file.U32(*dir + 24);
  auto addresses = FileOffset(sections, file.U32(*dir + 28), uint64_t{functions} * 4);
  auto name_rvas = FileOffset(sections, file.U32(*dir + 32), uint64_t{names} * 4);
  auto ordinals = FileOffset(sections, file.U32(*dir + 36), uint64_t{names} * 2);
  if (!addresses || !name_rvas || !ordinals) return;
  for (uint32_t i = 0; i < names; ++i) {
    // Each named entry's ordinal indexes the address table, so exports without a name are not
    // listed.
    uint32_t index = file.U16(*ordinals + 2 * i);
    if (index >= functions) continue;
    uint32_t rva = file.U32(*addresses + 4 * index);
    if (rva >= dir_rva && rva - dir_rva < dir_size) continue;  // forwarded to another DLL
    auto name = FileOffset(sections, file.U32(*name_rvas + 4 * i), 1);
    if (!name) continue;
    image.exports.push_back({file.CString(*name), rva});
  }
}

void ReadCodeView(const Bytes& file, const std::vector<Section>& sections, uint32_t dir_rva, uint32_t dir_size,
                  PeImage& image) {
  auto dir = FileOffset(sections, dir_rva, dir_size);
  if (!dir) return;
  // Entries are 28 bytes, so a 56-byte directory holds two of them. Each record is found by the
  // entry's file offset at +24, not through the sections.
  for (uint64_t at = *dir; at + kDebugEntrySize <= *dir + dir_size; at += kDebugEntrySize) {
    if (file.U32(at + 12) != kDebugTypeCodeView) continue;
    uint32_t size = file.U32(at + 16), offset = file.U32(at + 24);
    // At least 24 bytes are needed so the GUID and age fit after the signature; the first valid
    // record ends the search.
    if (size < 24 || !file.Has(offset, size) || std::string(file.At(offset), 4) != "RSDS") continue;
    CodeViewRecord record;
    std::copy(file.At(offset + 4), file.At(offset + 20), record.guid);
    record.age = file.U32(offset + 20);
    // c_str() cuts the name at its first NUL, dropping the terminator and any padding.
    record.debug_file = std::string(file.At(offset + 24), size - 24).c_str();
    image.codeview = record;
    return;
  }
}

// COFF symbol records: name (8 bytes inline, or 0 and a string table offset),
// value, section number (1-based), type, storage class, auxiliary record count.
void ReadFunctionSymbols(const Bytes& file, const std::vector<Section>& sections, uint32_t table, uint32_t count,
                         PeImage& image) {
  const uint32_t kRecordSize = 18, kFunctionType = 0x20, kExternal = 2, kStatic = 3;
  // The string table starts right after the last record, and long names are offsets into it.
  uint64_t strings = table + uint64_t{count} * kRecordSize;
  if (table == 0 || !file.Has(table, uint64_t{count} * kRecordSize)) return;
  // The step skips the auxiliary records whose count is in byte 17 of each record.
  for (uint32_t i = 0; i < count; i += 1 + static_cast<unsigned char>(*file.At(table + i * kRecordSize + 17))) {
    uint64_t at = table + uint64_t{i} * kRecordSize;
    // Section numbers are read unsigned, so the special negative ones exceed sections.size() and
    // are skipped like 0.
    uint32_t section = file.U16(at + 12), storage = static_cast<unsigned char>(*file.At(at + 16));
    if (file.U16(at + 14) != kFunctionType || (storage != kExternal && storage != kStatic) || section == 0 ||
        section > sections.size())
      continue;
    std::string name = file.U32(at) == 0 ? file.CString(strings + file.U32(at + 4))
                                         : std::string(file.At(at), 8).c_str();
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    if (name.empty()) continue;
    // The symbol's value is an offset within its section.
    image.functions.push_back({name, sections[section - 1].rva + file.U32(at + 8)});
  }
}

}  // namespace

bool ReadPeImage(const std::string& path, PeImage& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  Bytes file(std::string(std::istreambuf_iterator<char>(in), {}));
  // 64 bytes are required so the dword at 0x3c, the file offset of the PE signature, is inside the
  // file.
  if (!file.Has(0, 64) || file.U16(0) != 0x5a4d) {
    error = "not a PE file (no MZ header)";
    return false;
  }
  uint32_t pe = file.U32(0x3c);
  if (!file.Has(pe, 24) || std::string(file.At(pe), 4) != std::string("PE\0\0", 4)) {
    error = "not a PE file (no PE signature)";
    return false;
  }
  // The COFF header follows the 4-byte signature, and the optional header follows the 20-byte COFF
  // header.
  uint64_t coff = pe + 4;
  uint32_t optional_size = file.U16(coff + 16);
  uint64_t optional = coff + 20;
  if (!file.Has(optional, optional_size)) {
    error = "PE headers outside the file";
    return false;
  }
  // At least 96 bytes are required so the reads at +28, +56 and +92 stay inside the optional
  // header.
  if (file.U16(coff) != kMachineI386 || optional_size < 96 || file.U16(optional) != kPe32Magic) {
    error = "not a 32-bit x86 PE";
    return false;
  }
  image.code_file = BaseName(path);
  image.time_date_stamp = file.U32(coff + 4);
  image.image_base = file.U32(optional + 28);
  image.size_of_image = file.U32(optional + 56);

  uint32_t section_count = file.U16(coff + 2);
  uint64_t table = optional + optional_size;
  if (!file.Has(table, static_cast<uint64_t>(section_count) * kSectionHeaderSize)) {
    error = "section table outside the file";
    return false;
  }
  std::vector<Section> sections;
  for (uint32_t i = 0; i < section_count; ++i) {
    uint64_t at = table + i * kSectionHeaderSize;
    Section s{file.U32(at + 12), file.U32(at + 8), file.U32(at + 20), file.U32(at + 16)};
    // Raw data outside the file is treated as absent, so FileOffset finds no bytes there, but the
    // section's RVA still places symbols.
    if (!file.Has(s.raw_offset, s.raw_size)) s.raw_size = 0;
    sections.push_back(s);
  }
  uint32_t directories = file.U32(optional + 92);
  auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& size) {
    // An entry counts only within the header's directory count and when its 8 bytes fit, so index
    // 6 needs 152 bytes.
    if (index >= directories || 96 + 8 * (index + 1) > optional_size) return false;
    rva = file.U32(optional + 96 + 8 * index);
    size = file.U32(optional + 100 + 8 * index);
    return rva != 0 && size != 0;
  };
  uint32_t rva = 0, size = 0;
  if (directory(kExportDirectory, rva, size)) ReadExports(file, sections, rva, size, image);
  if (directory(kDebugDirectory, rva, size)) ReadCodeView(file, sections, rva, size, image);
  // The symbol table's file offset is at coff+8 and its count at coff+12; an offset of 0 skips the
  // table.
  ReadFunctionSymbols(file, sections, file.U32(coff + 8), file.U32(coff + 12), image);
  return true;
}

}  // namespace symbols
