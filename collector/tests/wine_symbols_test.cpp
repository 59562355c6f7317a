// Symbols end to end: hosts built by the project crash under Wine, their dumps
// (whose modules Wine lists without CodeView records) reach the collector, the
// modules' symbols arrive by POST /api/symbols, and the stacks show functions,
// files and lines, frame for frame as the stack walker itself gives them for the
// same dump and symbols. Skipped when the cross build is absent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "child_process.h"
#include "dump_completion.h"
#include "running_collector.h"
#include "stackwalk_output.h"
#include "symbol_file.h"
#include "test_support.h"
#include "wine_support.h"

namespace collector::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kCompanions = {"Quorvel.dll", "QuorvelClient.exe", "QuorvelLauncher.exe"};

// The number of the first line of a project source that holds text.
int SourceLine(const std::string& source, const std::string& text) {
  std::istringstream in(ReadFile(std::string(QUORVEL_SOURCE) + "/" + source));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find(text) != std::string::npos) return number;
  return -1;
}

std::string SymbolText(const std::string& module) {
  std::ostringstream out;
  std::string error;
  EXPECT_TRUE(symbols::WriteSymbolFile(kCrossBin + "/" + module, out, error)) << error;
  return out.str();
}

json PostSymbols(httplib::Client& client, const std::string& content, const std::string& name, int& status) {
  return PostJson(client, "/api/symbols", {{"symbol_file", content, name, "application/octet-stream"}}, status);
}

std::string PostCrash(httplib::Client& client, const std::string& dump, const std::string& decoded,
                      const std::string& guid) {
  int status = 0;
  json answer = PostJson(client, "/api/minidump",
                         {{"upload_file_minidump", dump, guid + ".dmp", "application/octet-stream"},
                          {"report_json", decoded, guid + ".json", "application/json"},
                          {"guid", guid, "", ""}},
                         status);
  EXPECT_EQ(status, 200) << answer;
  return answer.value("id", "");
}

// The crashing thread as the stack walker prints it for the dump (completed with
// the CodeView records the collector's symbols folder knows) and that folder.
std::vector<Frame> WalkerFrames(const std::string& dump, const std::string& symbols_dir, const std::string& work) {
  std::string raw = work + "/raw.dmp", completed = work + "/completed.dmp", error;
  WriteFile(raw, dump);
  EXPECT_GT(CompleteModuleRecords(raw, SymbolStore(symbols_dir), completed, error), 0) << error;
  ChildResult child = RunChild({StackwalkPath(), "-m", completed, symbols_dir}, std::chrono::seconds(30), 16 << 20);
  StackwalkOutput walked;
  EXPECT_TRUE(ParseStackwalkOutput(child.out, walked)) << child.err_tail;
  return walked.threads[walked.crashing_thread];
}

bool IsHex(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// True when a symbol file in the folder puts the frame the walker named at `offset`
// from its module's base: the walker's offset counted from the start of a function of
// that name, or from the start of one of that function's records for the line.
bool SymbolsPlace(const std::string& symbols_dir, const Frame& named, unsigned long long offset) {
  unsigned long long walker_offset = std::stoull(named.offset, nullptr, 16);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(symbols_dir)) {
    if (entry.path().extension() != ".sym") continue;
    std::istringstream lines(ReadFile(entry.path().string()));
    bool in_function = false;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string first, address, size, parameters, name;
      fields >> first;
      if (first == "FUNC") {  // FUNC [m] address size parameter_size name
        fields >> address;
        if (address == "m") fields >> address;
        fields >> size >> parameters >> std::ws;
        std::getline(fields, name);
        in_function = name == named.function;
        if (in_function && named.offset_from == "function" && std::stoull(address, nullptr, 16) + walker_offset == offset)
          return true;
      } else if (in_function && IsHex(first)) {  // address size line file
        std::string number;
        fields >> size >> number;
        if (named.offset_from == "line" && number == named.line &&
            std::stoull(first, nullptr, 16) + walker_offset == offset)
          return true;
      } else {
        in_function = false;
      }
    }
  }
  return false;
}

// The report names the frames as the walker's -m output does, and every frame in a
// module counts its offset from the module's base: where the walker counts from a
// function's or line's start, that start in the symbol files plus its offset.
void ExpectSameFrames(const json& report_frames, const std::vector<Frame>& walker, const std::string& symbols_dir) {
  ASSERT_EQ(report_frames.size(), walker.size()) << report_frames;
  for (size_t i = 0; i < walker.size(); ++i) {
    const json& f = report_frames[i];
    EXPECT_EQ(f.value("module", ""), walker[i].module) << i;
    EXPECT_EQ(f.value("function", ""), walker[i].function) << i;
    EXPECT_EQ(f.value("file", ""), walker[i].file) << i;
    EXPECT_EQ(f.contains("line") ? std::to_string(f["line"].get<int>()) : "", walker[i].line) << i;
    if (walker[i].offset_from == "function" || walker[i].offset_from == "line") {
      EXPECT_EQ(f.value("offset_from", ""), "module") << i << " " << f;
      EXPECT_TRUE(SymbolsPlace(symbols_dir, walker[i], std::stoull(f.value("offset", "0"), nullptr, 16)))
          << i << " " << f << " walker: +" << walker[i].offset << " from the " << walker[i].offset_from;
    } else {
      EXPECT_EQ(f.value("offset", ""), walker[i].offset) << i;
      EXPECT_EQ(f.value("offset_from", ""), walker[i].offset_from) << i;
    }
  }
}

std::string EndOf(const std::string& path, size_t n) { return path.size() > n ? path.substr(path.size() - n) : path; }

TEST(WineSymbols, DemoCrashGainsFunctionFileAndLineWhenReprocessedWithItsSymbols) {
  if (!WineReady("report_demo_host.exe")) GTEST_SKIP() << "no cross build or no Wine";
  TempDir work, data;
  CrashFiles crash = RunCrashingHost(work.path(), "report_demo_host.exe", kCompanions, "crash");
  ASSERT_FALSE(crash.dump.empty()) << crash.printed;

  RunningCollector collector(TestSettings(data.path(), ""));
  auto client = collector.Client();
  std::string id = PostCrash(client, crash.dump, crash.decoded, crash.name);
  json before = collector.WaitProcessed(id);
  ASSERT_EQ(before["state"], "done") << before;
  EXPECT_FALSE(before["frames"][0].contains("function")) << "symbols before any were uploaded";

  // The module itself goes up and is converted on arrival.
  int status = 0;
  json stored = PostSymbols(client, ReadFile(kCrossBin + "/report_demo_host.exe"), "report_demo_host.exe", status);
  ASSERT_EQ(status, 200) << stored;
  EXPECT_EQ(stored["id"].get<std::string>().rfind("report_demo_host.pdb/", 0), 0u) << stored;

  auto started = Clock::now();
  auto answer = client.Post("/api/reprocess?module=report_demo_host.exe");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 202) << answer->body;
  EXPECT_EQ(json::parse(answer->body)["queued"], 1);
  json after = collector.WaitProcessed(id);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  std::cout << "reprocessing one report with symbols: " << ms << " ms\n";
  ASSERT_EQ(after["state"], "done") << after;
  const json& top = after["frames"][0];
  EXPECT_EQ(top["module"], "report_demo_host.exe");
  EXPECT_EQ(top.value("function", ""), "wmain");
  EXPECT_EQ(EndOf(top.value("file", ""), 25), "demo/report_demo_host.cpp");
  EXPECT_EQ(top.value("line", 0), SourceLine("demo/report_demo_host.cpp", "= 1742;")) << top;
  EXPECT_EQ(top["offset"], before["frames"][0]["offset"]) << "the crash point is where it was in the module";
  EXPECT_EQ(top["offset_from"], "module");
  EXPECT_NE(after["signature"], before["signature"]);
  EXPECT_NE(after["signature"].get<std::string>().find("wmain"), std::string::npos) << after["signature"];

  TempDir walk;
  std::vector<Frame> walker = WalkerFrames(crash.dump, data.path() + "/symbols", walk.path());
  ExpectSameFrames(after["frames"], walker, data.path() + "/symbols");

  // A dump whose modules carry their records (as Windows writes them) reads the same.
  std::string completed = ReadFile(walk.path() + "/completed.dmp");
  std::string second = PostCrash(client, completed, crash.decoded, crash.name + "-with-records");
  json direct = collector.WaitProcessed(second);
  ASSERT_EQ(direct["state"], "done") << direct;
  ExpectSameFrames(direct["frames"], walker, data.path() + "/symbols");

  // Nothing is left to reprocess for the module; a missing report is no report.
  answer = client.Post("/api/reprocess?module=report_demo_host.exe");
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(answer->body)["queued"], 0);
  answer = client.Post("/api/reports/00000000000000000000000000000000/reprocess");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
}

TEST(WineSymbols, CrashInsideADllShowsTheDllsFramesAboveTheHosts) {
  if (!WineReady("dll_crash_host.exe")) GTEST_SKIP() << "no cross build or no Wine";
  TempDir work, data;
  std::vector<std::string> beside = kCompanions;
  beside.push_back("crash_module.dll");
  CrashFiles crash = RunCrashingHost(work.path(), "dll_crash_host.exe", beside, "");
  ASSERT_FALSE(crash.dump.empty()) << crash.printed;

  RunningCollector collector(TestSettings(data.path(), ""));
  auto client = collector.Client();
  // Symbol files this time, made beforehand.
  for (const char* module : {"dll_crash_host.exe", "crash_module.dll"}) {
    int status = 0;
    json stored = PostSymbols(client, SymbolText(module), std::string(module) + ".sym", status);
    ASSERT_EQ(status, 200) << module << ": " << stored;
  }
  std::string id = PostCrash(client, crash.dump, crash.decoded, crash.name);
  json report = collector.WaitProcessed(id);
  ASSERT_EQ(report["state"], "done") << report;
  const json& frames = report["frames"];
  ASSERT_GE(frames.size(), 4u) << frames;

  struct Expected {
    const char* module;
    const char* function;
    const char* source;
    const char* text;
  } expected[] = {
      {"crash_module.dll", "(anonymous namespace)::StoreDoubled",
       "tests/hosts/dll_crash_host/crash_module.cpp", "// the faulting write"},
      {"crash_module.dll", "CrashModule_FillTable", "tests/hosts/dll_crash_host/crash_module.cpp",
       "return StoreDoubled("},
      {"dll_crash_host.exe", "(anonymous namespace)::ImportRecords",
       "tests/hosts/dll_crash_host/dll_crash_host.cpp", "// the call into the DLL"},
      {"dll_crash_host.exe", "wmain", "tests/hosts/dll_crash_host/dll_crash_host.cpp", "ImportRecords(table);"},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const json& f = frames[i];
    EXPECT_EQ(f["module"], expected[i].module) << i << frames;
    EXPECT_EQ(f.value("function", ""), expected[i].function) << i;
    EXPECT_EQ(EndOf(f.value("file", ""), std::string(expected[i].source).size()), expected[i].source) << i;
    EXPECT_EQ(f.value("line", 0), SourceLine(expected[i].source, expected[i].text)) << i << " " << f;
  }
  TempDir walk;
  ExpectSameFrames(frames, WalkerFrames(crash.dump, data.path() + "/symbols", walk.path()), data.path() + "/symbols");
}

TEST(WineSymbols, QuorvelDllConversionTime) {
  if (!WineReady("Quorvel.dll")) GTEST_SKIP() << "no cross build";
  auto started = Clock::now();
  std::string sym = SymbolText("Quorvel.dll");
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  std::cout << "quorvel-symbols Quorvel.dll (" << std::filesystem::file_size(kCrossBin + "/Quorvel.dll")
            << " bytes): " << ms << " ms, " << sym.size() << " bytes of symbols\n";
  EXPECT_EQ(sym.rfind("MODULE windows x86 ", 0), 0u);
  EXPECT_NE(sym.find(" Quorvel.pdb\nINFO CODE_ID "), std::string::npos);
  EXPECT_NE(sym.find("\nPUBLIC "), std::string::npos);
  EXPECT_NE(sym.find("\nSTACK CFI INIT "), std::string::npos);
}

}  // namespace
}  // namespace collector::test
