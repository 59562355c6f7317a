/*
 * Tests ProcessDump, both with the real stackwalk tool on the fixture dump and with shell scripts
 * given as the walker path. The shell scripts imitate hangs, crashes, bad output and a second,
 * readable walk. Walker builds the settings for every case, and failures are matched by the start
 * of their message, so only the stable part of a reason is fixed. The last test checks that a
 * named top frame keeps its line-relative offset unless the readable walk confirms a module
 * offset.
 */
#include "dump_processor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace collector {
namespace {

using namespace std::chrono_literals;

// The 3000 ms limit keeps "sleep 60" walkers well under the 10 s bound checked below.
ProcessorSettings Walker(const std::string& path) {
  ProcessorSettings s;
  s.stackwalk_path = path;
  s.time_limit = 3000ms;
  return s;
}

// The fixture is the demo crash host's dump, written under Wine: a write to address
// 0x10 in report_demo_host.exe, 0x17ba past the module's base.
TEST(ProcessDump, ReadsTheCrashFromARealDump) {
  test::TempDir dir;
  std::string dump = dir.path() + "/crash.dmp";
  test::WriteFile(dump, test::Fixture("access_violation_write.dmp"));
  ProcessResult r = ProcessDump(dump, Walker(test::StackwalkPath()));
  ASSERT_TRUE(r.ok) << r.failure;
  EXPECT_EQ(r.exception_code, "0xC0000005");
  EXPECT_EQ(r.exception_name, "EXCEPTION_ACCESS_VIOLATION_WRITE");
  EXPECT_EQ(r.crash_address, "0x00000010");
  // Without symbols, the signature is the module plus the offset from its base.
  EXPECT_EQ(r.signature, "report_demo_host.exe+0x17ba");
  auto details = nlohmann::json::parse(r.details_json);
  ASSERT_GE(details["frames"].size(), 2u);
  EXPECT_EQ(details["frames"][0]["module"], "report_demo_host.exe");
  EXPECT_EQ(details["frames"][0]["offset"], "0x17ba");
  EXPECT_EQ(details["frames"][1]["module"], "kernel32.dll");
  EXPECT_GE(details["threads"].size(), 2u);
  bool main_module = false;
  // Only the entry for report_demo_host.exe sets the flag, which needs both the main mark and the
  // expected base.
  for (const auto& m : details["modules"])
    if (m["file"] == "report_demo_host.exe") main_module = m["main"] && m["base"] == "0x00400000";
  EXPECT_TRUE(main_module);
}

TEST(ProcessDump, UnreadableDumpsFailWithAReason) {
  test::TempDir dir;
  std::string real = test::Fixture("access_violation_write.dmp");
  std::string random(20000, '\0');
  // A fixed formula instead of random bytes, so the same bytes fail the same way on every run.
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  // Headers the walker itself refuses: a wrong format version, a thread list that
  // claims two billion threads (offsets from the fixture's stream directory).
  std::string bad_version = real, bad_threads = real;
  bad_version.replace(4, 4, std::string(4, '\0'));
  bad_threads.replace(290, 4, "\xff\xff\xff\x7f");
  struct Case {
    const char* name;
    std::string content;
    const char* failure;
  } cases[] = {
      {"random bytes", random, "not a minidump"},
      {"empty", "", "not a minidump"},
      {"cut inside the directory", real.substr(0, 32), "truncated minidump (stream directory)"},
      {"cut before the exception", real.substr(0, real.size() / 3), "truncated minidump (exception stream)"},
      {"wrong version", bad_version, "processor could not read the dump: Minidump version mismatch"},
      {"bad thread list", bad_threads, "processor could not read the dump: "},
  };
  // One file path is rewritten for each case, so each case reads only its own content.
  for (const auto& c : cases) {
    std::string dump = dir.path() + "/bad.dmp";
    test::WriteFile(dump, c.content);
    ProcessResult r = ProcessDump(dump, Walker(test::StackwalkPath()));
    EXPECT_FALSE(r.ok) << c.name;
    // rfind(prefix, 0) == 0 checks only the start of the message. This lets the bad-thread case
    // match any text the walker adds after the colon.
    EXPECT_EQ(r.failure.rfind(c.failure, 0), 0u) << c.name << ": " << r.failure;
  }
}

TEST(ProcessDump, AWalkerThatHangsCrashesOrTalksNonsenseFailsTheReport) {
  test::TempDir dir;
  std::string dump = dir.path() + "/crash.dmp";
  test::WriteFile(dump, test::Fixture("access_violation_write.dmp"));
  struct Case {
    const char* name;
    const char* body;
    const char* failure;
  } cases[] = {
      {"hang", "sleep 60", "processor time limit"},
      {"crash", "kill -SEGV $$", "processor ended by signal 11"},
      {"nonsense", "echo hello", "processor output unreadable"},
  };
  for (const auto& c : cases) {
    auto walker = test::WriteScript(dir.path(), "walker", c.body);
    // Elapsed time under 10 s proves the limit stopped the walker and did not wait out its 60 s
    // sleep.
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = ProcessDump(dump, Walker(walker));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.failure.rfind(c.failure, 0), 0u) << c.name << ": " << r.failure;
  }
}

// A walker that names the crashing frame: with -m it counts the offset from the
// source line; without, it does what the case says. The report is processed either
// way, and counts from the module's base only when the readable walk agrees.
TEST(ProcessDump, TheSecondWalkGivesNamedFramesTheirModuleOffsetOrNothing) {
  test::TempDir dir;
  std::string dump = dir.path() + "/crash.dmp";
  test::WriteFile(dump, test::Fixture("access_violation_write.dmp"));
  test::WriteFile(dir.path() + "/m.txt",
                  "OS|Windows NT|6.1.7601 Service Pack 1\n"
                  "CPU|x86||2\n"
                  "Crash|EXCEPTION_ACCESS_VIOLATION_WRITE|0x10|0\n"
                  "Module|report_demo_host.exe||report_demo_host.pdb|ABCDEF1|0x00400000|0x00439fff|1\n"
                  "0|0|report_demo_host.exe|wmain|report_demo_host.cpp|27|0xa\n");
  // The \n escapes are kept literal so that printf in the script expands them. eip 0x004017ba
  // minus the base 0x00400000 gives 0x17ba.
  const std::string readable =
      "Thread 0 (crashed)\\n 0  report_demo_host.exe!wmain [report_demo_host.cpp : 27 + 0xa]\\n"
      "    eip = 0x004017ba   esp = 0x0063fe70\\n    Found by: given as instruction pointer in context\\n";
  struct Case {
    const char* name;
    std::string body;
    const char *offset, *from;
  } cases[] = {
      {"agrees", "printf '" + readable + "'", "0x17ba", "module"},
      {"hangs", "sleep 60", "0xa", "line"},
      {"crashes", "kill -SEGV $$", "0xa", "line"},
      {"fails", "exit 1", "0xa", "line"},
      {"talks nonsense", "echo hello", "0xa", "line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script branches on its first argument: -m prints m.txt, and anything else runs the case
    // body.
    auto walker = test::WriteScript(dir.path(), "walker",
                                    "if [ \"$1\" = -m ]; then cat " + dir.path() + "/m.txt; else " + c.body + "; fi");
    ProcessorSettings settings = Walker(walker);
    // A 1000 ms limit keeps the hanging case under the 5 s bound below.
    settings.time_limit = 1000ms;
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = ProcessDump(dump, settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Every case, even a failing second walk, must still give a processed report.
    ASSERT_TRUE(r.ok) << r.failure;
    // The signature uses the function name from the -m walk whatever the second walk does.
    EXPECT_EQ(r.signature, "report_demo_host.exe!wmain");
    auto top = nlohmann::json::parse(r.details_json)["frames"][0];
    EXPECT_EQ(top["offset"], c.offset) << top;
    EXPECT_EQ(top["offset_from"], c.from);
    EXPECT_EQ(top["line"], 27);
  }
}

}  // namespace
}  // namespace collector
