// quorvel-symbols on a small DLL built by the cross compiler with a fixed build id
// (fixtures/symbols/symbol_fixture.cpp), on a copy without a CodeView record and on
// files that are no PE; the identifiers and the symbol folder layout on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <sstream>

#include "module_ids.h"
#include "reprocess.h"
#include "symbol_file.h"
#include "test_support.h"

namespace collector::test {
namespace {

// Both paths rest on SYMBOL_FIXTURE_DIR, which the build must define; the second file is the copy
// without a CodeView record, used only in the refusal cases.
const std::string kFixtureDll = SYMBOL_FIXTURE_DIR "/symbol_fixture.dll";
const std::string kFixtureWithoutCodeView = SYMBOL_FIXTURE_DIR "/symbol_fixture_nocv.dll";

// Returns the whole symbol text on success and an empty string on failure, with the reason left in
// error, so callers test for "" rather than a flag; anything written before a failure is
// discarded.
std::string Convert(const std::string& path, std::string& error) {
  std::ostringstream out;
  return symbols::WriteSymbolFile(path, out, error) ? out.str() : "";
}

// Reads a little-endian 32-bit value at byte offset at; bytes.at throws std::out_of_range if the
// four bytes run past the end. Each char passes through unsigned char so bytes above 0x7f are not
// sign-extended, e.g. bytes 2c 1b 3a 5f give 0x5f3a1b2c.
uint32_t U32At(const std::string& bytes, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + i))); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// The line of the fixture's source that carries the tag.
int TaggedLine(const std::string& tag) {
  // Numbers count from 1; when no line carries the tag the result is -1, so the comparison with
  // line records fails and the test reports the missing record.
  std::istringstream in(Fixture("symbols/symbol_fixture.cpp"));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find("// tag: " + tag) != std::string::npos) return number;
  return -1;
}

// Address and size of one FUNC record, both parsed from hex, with its line records as raw text in
// file order.
struct Func {
  unsigned long address = 0, size = 0;
  std::vector<std::string> lines;
};

// FUNC records by name, with their line records.
std::map<std::string, Func> Functions(const std::string& sym) {
  // A FUNC line opens a record, each following line that starts with a hex digit is one of its
  // line records, and any other line closes it. Two FUNC records with the same name share one
  // entry: the later address and size win, while line records accumulate.
  std::map<std::string, Func> out;
  std::istringstream in(sym);
  std::string line;
  Func* current = nullptr;
  std::smatch m;
  while (std::getline(in, line)) {
    // The third field must be 0 and the name is the rest of the line, spaces included: "FUNC 1000
    // 2a 0 Fixture_Run" gives address 0x1000 and size 0x2a.
    if (std::regex_match(line, m, std::regex("FUNC ([0-9a-f]+) ([0-9a-f]+) 0 (.+)"))) {
      // Keeping a pointer into the map is sound because std::map nodes do not move when others are
      // inserted.
      current = &out[m[3]];
      current->address = std::stoul(m[1], nullptr, 16);
      current->size = std::stoul(m[2], nullptr, 16);
    } else if (std::isxdigit(static_cast<unsigned char>(line[0])) && current) {
      current->lines.push_back(line);
    } else {
      current = nullptr;
    }
  }
  return out;
}

TEST(SymbolTool, FixtureModuleGivesIdentityFunctionsLinesExportsAndCfi) {
  std::string error;
  std::string sym = Convert(kFixtureDll, error);
  ASSERT_FALSE(sym.empty()) << error;
  std::istringstream lines(sym);
  std::string module_line, info_line;
  std::getline(lines, module_line);
  std::getline(lines, info_line);
  // The GUID given to the linker, its first three fields read little-endian (as
  // the walker does), age 1.
  EXPECT_EQ(module_line, "MODULE windows x86 00112233445566778899AABBCCDDEEFF1 symbol_fixture.pdb");
  // Time stamp and image size straight from the PE headers.
  std::string pe = ReadFile(kFixtureDll);
  // Offset 0x3c holds the file offset of the PE signature; the time stamp lies 8 bytes past it,
  // and the image size 56 bytes into the optional header, which starts 24 bytes past the
  // signature.
  uint32_t header = U32At(pe, 0x3c);
  char code_id[32];
  // The expected code id is the time stamp as eight upper-case hex digits followed by the image
  // size in lower-case hex without padding, the shape CodeIdentifier is checked for below.
  std::snprintf(code_id, sizeof code_id, "%08X%x", U32At(pe, header + 8), U32At(pe, header + 24 + 56));
  EXPECT_EQ(info_line, std::string("INFO CODE_ID ") + code_id + " symbol_fixture.dll");

  std::smatch m;
  // The FILE index naming the fixture source is captured so that line records are matched by
  // index, not by name.
  ASSERT_TRUE(std::regex_search(sym, m, std::regex("\nFILE (\\d+) [^\n]*symbol_fixture\\.cpp\n"))) << sym;
  std::string source_file = m[1];
  auto functions = Functions(sym);
  ASSERT_TRUE(functions.count("fixture::Widget::Poke(int volatile*, int)")) << sym.substr(0, 4000);
  ASSERT_TRUE(functions.count("Fixture_Run"));
  const Func& poke = functions["fixture::Widget::Poke(int volatile*, int)"];
  bool tagged = false;
  for (const auto& line : poke.lines) {
    std::istringstream fields(line);
    std::string address, size;
    int number = 0;
    std::string file;
    // A line record is read as address, size, line number and file index; the index stays a string
    // so it can be compared with source_file.
    fields >> address >> size >> number >> file;
    unsigned long at = std::stoul(address, nullptr, 16);
    EXPECT_GE(at, poke.address);
    // Every line record of Poke must lie within [address, address + size) of its FUNC record.
    EXPECT_LE(at + std::stoul(size, nullptr, 16), poke.address + poke.size) << line;
    if (number == TaggedLine("poke") && file == source_file) tagged = true;
  }
  EXPECT_TRUE(tagged) << "no line record for the tagged line " << TaggedLine("poke");

  char run_public[64];
  // Fixture_Run is exported, so its PUBLIC record must stand at the very address of its FUNC
  // record.
  std::snprintf(run_public, sizeof run_public, "\nPUBLIC %lx 0 Fixture_Run\n", functions["Fixture_Run"].address);
  EXPECT_NE(sym.find(run_public), std::string::npos);
  // Code without DWARF (the runtime's start-up code) is named by the symbol table,
  // not by the closest export below it.
  EXPECT_NE(sym.find(" 0 __gcc_register_frame\n"), std::string::npos);
  // Apart from the exported Fixture_Run, no function that has a FUNC record may also get a PUBLIC
  // record at its start address.
  for (const auto& [name, f] : functions) {
    char inside[32];
    std::snprintf(inside, sizeof inside, "\nPUBLIC %lx ", f.address);
    if (name != "Fixture_Run") {
      EXPECT_EQ(sym.find(inside), std::string::npos) << name << " has a FUNC record";
    }
  }
  // Both functions are built without a frame pointer: the walker needs their CFI.
  for (const Func* f : {&poke, static_cast<const Func*>(&functions["Fixture_Run"])}) {
    char init[64];
    // The entry rule puts the CFA at esp + 4 and reads the return address from CFA - 4, covering
    // the whole function.
    std::snprintf(init, sizeof init, "\nSTACK CFI INIT %lx %lx .cfa: $esp 4 + .ra: .cfa 4 - ^\n", f->address, f->size);
    EXPECT_NE(sym.find(init), std::string::npos) << init;
  }
  // Poke's frame grows for its buffer: a later row moves the CFA.
  EXPECT_TRUE(std::regex_search(sym, std::regex("\nSTACK CFI [0-9a-f]+ \\.cfa: \\$esp [0-9]+ \\+"))) << sym;
}

TEST(SymbolTool, RefusesWhatItCannotIdentify) {
  TempDir dir;
  // notes.txt starts with "MZ" but holds nothing more; cut.dll keeps only the first 300 bytes of
  // the fixture, for which the converter must report PE headers outside the file.
  std::string text = dir.path() + "/notes.txt", cut = dir.path() + "/cut.dll";
  WriteFile(text, "MZ but nothing else");
  WriteFile(cut, ReadFile(kFixtureDll).substr(0, 300));
  struct Case {
    std::string path, reason;
  } cases[] = {
      {dir.path() + "/missing.dll", "cannot open"},
      {text, "not a PE file"},
      {cut, "PE headers outside the file"},
      {kFixtureWithoutCodeView, "no CodeView record"},
  };
  // Every case must give empty output and an error that contains its reason as a substring.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Convert(c.path, error), "") << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
}

TEST(SymbolIdentifiers, DebugIdentifierRoundTripsAndFollowsTheWalkersFormat) {
  struct Case {
    uint8_t guid[16];
    uint32_t age;
    const char* text;
  } cases[] = {
      {{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, 1,
       "00112233445566778899AABBCCDDEEFF1"},
      {{0}, 0x2a, "000000000000000000000000000000002a"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 0xffffffff,
       "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFffffffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(symbols::DebugIdentifier(c.guid, c.age), c.text);
    uint8_t guid[16];
    uint32_t age = 0;
    // Parsing each text must give back the same 16 bytes and age, so whatever byte reordering
    // DebugIdentifier applies is undone by ParseDebugIdentifier.
    ASSERT_TRUE(symbols::ParseDebugIdentifier(c.text, guid, age)) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guid), 16), std::string(reinterpret_cast<const char*>(c.guid), 16));
    EXPECT_EQ(age, c.age);
  }
  uint8_t guid[16];
  uint32_t age = 0;
  // Rejected: the empty text, one far too short, a non-hex digit G, and 32 GUID digits with no age
  // after them.
  for (const char* bad : {"", "0011", "00112233445566778899AABBCCDDEEFG1", "00112233445566778899AABBCCDDEEFF"})
    EXPECT_FALSE(symbols::ParseDebugIdentifier(bad, guid, age)) << bad;
  // 0x5f3a1b2c is written as eight upper-case digits, 0x1a000 as lower-case "1a000" without
  // padding.
  EXPECT_EQ(symbols::CodeIdentifier(0x5f3a1b2c, 0x1a000), "5F3A1B2C1a000");
}

TEST(SymbolIdentifiers, SymbolFileHeaderAndItsPlaceInTheFolder) {
  struct Case {
    std::string text;
    bool ok;
    std::string path, code;
  } cases[] = {
      {"MODULE windows x86 ABC1 Quorvel.pdb\nINFO CODE_ID 5F3A1B2C1a000 Quorvel.dll\nFILE 0 a.cpp\n", true,
       "Quorvel.pdb/ABC1/Quorvel.sym", "Quorvel.dll 5F3A1B2C1a000"},
      {"MODULE windows x86 ABC1 host.exe\r\nFUNC 0 1 0 f\n", true, "host.exe/ABC1/host.exe.sym", " "},
      {"MODULE windows x86 ABC1 My Tool.PDB\n", true, "My Tool.PDB/ABC1/My Tool.sym", " "},
      {"FILE 0 a.cpp\nMODULE windows x86 ABC1 a.pdb\n", false, "", ""},
      {"MODULE windows x86 ABC1 ../../etc.pdb\n", false, "", ""},
      {"MODULE windows x86 not-hex a.pdb\n", false, "", ""},
      {"MODULE windows x86 ABC1\n", false, "", ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    symbols::SymbolIdentity identity;
    std::string error;
    // MODULE must be the first line and needs an id and a name; a name with "..", an id that is
    // not hex or a missing name are refused, while names with spaces and CRLF line ends are
    // accepted.
    ASSERT_EQ(symbols::ReadSymbolIdentity(in, identity, error), c.ok) << c.text;
    if (!c.ok) continue;
    // The path is name/id/name with a .pdb extension, matched case-insensitively, replaced by
    // .sym; any other name gets .sym appended, as host.exe.sym shows.
    EXPECT_EQ(symbols::SymbolPath(identity), c.path);
    // Without an INFO CODE_ID line both code fields stay empty, which is why those cases expect a
    // single space.
    EXPECT_EQ(identity.code_file + " " + identity.code_id, c.code);
  }
}

TEST(Reprocessing, ChoosesReportsWithUnsymbolizedFramesOfTheModule) {
  const std::string details = R"({"modules":[{"file":"host.exe","debug_file":"host.pdb"},
      {"file":"Quorvel.dll","debug_file":"Quorvel.pdb"}],
      "threads":[{"index":0,"frames":[{"module":"Quorvel.dll","function":"Run"},
                                      {"module":"host.exe","offset":"0x17ba"}]}]})";
  struct Case {
    std::string details, module;
    bool wanted;
  } cases[] = {
      {details, "host.exe", true},     {details, "HOST.EXE", true},  {details, "host.pdb", true},
      {details, "Quorvel.dll", false}, {details, "other.dll", false}, {"not json", "host.exe", false},
  };
  // A module matches by file or debug file name, case-insensitively, and only frames without a
  // function count: host.exe's frame has only an offset, Quorvel.dll's is named. Text that is not
  // JSON gives false.
  for (const auto& c : cases) EXPECT_EQ(HasUnsymbolizedFrame(c.details, c.module), c.wanted) << c.module;
}

}  // namespace
}  // namespace collector::test
