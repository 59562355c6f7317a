/*
 * Checks reading the stack walker's pipe-separated output and rebasing its frames with the
 * readable output of the same walk. ParseStackwalkOutput fills the OS, CPU, crash, module and
 * per-thread frame fields. ParseFrameAddresses collects each frame's instruction pointer, under
 * the register name InstructionPointerName gives for the CPU. RebaseOnModules then rewrites each
 * frame's offset as counted from its module's base. When the two outputs disagree in any way,
 * rebasing reports failure and every frame keeps what the first parse gave.
 */
#include "stackwalk_output.h"

#include <gtest/gtest.h>

namespace collector {
namespace {

// As the walker prints it for a dump made under Wine, with a symbolised frame and a
// frame outside every module added; thread 1 is the crashing thread, printed first
// and again in order.
const char kOutput[] =
    "OS|Windows NT|6.1.7601 Service Pack 1\n"
    "CPU|x86|GenuineIntel family 6 model 167 stepping 1|2\n"
    "GPU|||\n"
    "Crash|EXCEPTION_ACCESS_VIOLATION_WRITE|0x10|1\n"
    "Module|report_demo_host.exe||host.pdb|ABCDEF1|0x00400000|0x00439fff|1\n"
    "Module|ntdll.dll|6.1.7601.24059|||0x7bc00000|0x7beb9fff|0\n"
    "\n"
    "1|0|report_demo_host.exe|Crash|main.cpp|42|0x3\n"
    "1|1|report_demo_host.exe|Run|||0x1f\n"
    "1|2|ntdll.dll||||0x5ca07\n"
    "1|3|||||0xdeadbeef\n"
    "0|0|ntdll.dll||||0xc51c\n"
    "1|0|report_demo_host.exe|Crash|main.cpp|42|0x3\n"
    "1|1|report_demo_host.exe|Run|||0x1f\n"
    "1|2|ntdll.dll||||0x5ca07\n"
    "1|3|||||0xdeadbeef\n";

TEST(StackwalkOutput, ReadsCrashModulesAndThreads) {
  StackwalkOutput out;
  ASSERT_TRUE(ParseStackwalkOutput(kOutput, out));
  EXPECT_EQ(out.os_version, "6.1.7601 Service Pack 1");
  EXPECT_EQ(out.cpu, "x86");
  EXPECT_EQ(out.crash_reason, "EXCEPTION_ACCESS_VIOLATION_WRITE");
  EXPECT_EQ(out.crash_address, "0x10");
  // The crash line's last field, 1, names the crashing thread.
  EXPECT_EQ(out.crashing_thread, 1);
  // Only Module lines become modules, and a last field of 1 marks the main one.
  ASSERT_EQ(out.modules.size(), 2u);
  EXPECT_TRUE(out.modules[0].main);
  EXPECT_EQ(out.modules[0].debug_id, "ABCDEF1");
  EXPECT_EQ(out.modules[1].base, "0x7bc00000");
  EXPECT_FALSE(out.modules[1].main);

  // Threads are indexed by thread number, so thread 1's repeated frames still give just two
  // entries.
  ASSERT_EQ(out.threads.size(), 2u);
  const auto& crashing = out.threads[1];
  ASSERT_EQ(crashing.size(), 4u) << "the repeated crashing thread is kept once";
  struct Expected {
    const char *module, *function, *file, *line, *offset, *from;
  } expected[] = {
      {"report_demo_host.exe", "Crash", "main.cpp", "42", "0x3", "line"},
      {"report_demo_host.exe", "Run", "", "", "0x1f", "function"},
      {"ntdll.dll", "", "", "", "0x5ca07", "module"},
      {"", "", "", "", "0xdeadbeef", "address"},
  };
  // offset_from follows how much the frame names. File and line give line, and a function alone
  // gives function. A module alone gives module, and nothing at all gives address.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(crashing[i].module, expected[i].module);
    EXPECT_EQ(crashing[i].function, expected[i].function);
    EXPECT_EQ(crashing[i].file, expected[i].file);
    EXPECT_EQ(crashing[i].line, expected[i].line);
    EXPECT_EQ(crashing[i].offset, expected[i].offset);
    EXPECT_EQ(crashing[i].offset_from, expected[i].from);
  }
}

TEST(StackwalkOutput, DumpWithoutCrashHasNoCrashingThread) {
  StackwalkOutput out;
  // A crash line with an empty thread field leaves crashing_thread at -1.
  ASSERT_TRUE(ParseStackwalkOutput("OS|Windows NT|10\nCPU|x86||1\nCrash|No crash||\n", out));
  EXPECT_EQ(out.crashing_thread, -1);
  EXPECT_EQ(out.crash_reason, "No crash");
}

TEST(StackwalkOutput, RejectsTextThatIsNotWalkerOutput) {
  // Empty text, an unknown line, an OS line alone and a frame line alone are each rejected. The
  // shortest text accepted here has OS, CPU and Crash lines.
  for (const char* text : {"", "garbage\n", "OS|Windows NT|10\n", "0|0|a.dll||||0x1\n"}) {
    StackwalkOutput out;
    EXPECT_FALSE(ParseStackwalkOutput(text, out)) << text;
  }
}

// One walk of a dump with symbols, as the walker prints it with -m and without: an
// inlined frame (no registers) before the frame it was inlined into, a frame named
// down to the line, one named by function only, one without symbols and one outside
// every module.
const char kSymbolisedOutput[] =
    "OS|Windows NT|6.1.7601 Service Pack 1\n"
    "CPU|x86|GenuineIntel family 6 model 167 stepping 1|2\n"
    "Crash|EXCEPTION_ACCESS_VIOLATION_WRITE|0x10|0\n"
    "Module|report_demo_host.exe||report_demo_host.pdb|ABCDEF1|0x00400000|0x00439fff|1\n"
    "Module|ntdll.dll|6.1.7601.24059|||0x7bc00000|0x7beb9fff|0\n"
    "\n"
    "0|0|report_demo_host.exe|Fill|report_demo_host.cpp|12|0x2\n"
    "0|1|report_demo_host.exe|wmain|report_demo_host.cpp|27|0xa\n"
    "0|2|report_demo_host.exe|Run|||0x1f\n"
    "0|3|ntdll.dll||||0x5ca07\n"
    "0|4|||||0xdeadbeef\n"
    "1|0|ntdll.dll||||0xc51c\n";

// Only the eip lines carry the addresses used for rebasing, and the inlined frame 0 has none of
// its own.
const char kReadableOutput[] =
    "Operating system: Windows NT\n"
    "                  6.1.7601 Service Pack 1\n"
    "CPU: x86\n"
    "\n"
    "Crash reason:  EXCEPTION_ACCESS_VIOLATION_WRITE\n"
    "Crash address: 0x10\n"
    "Process uptime: not available\n"
    "\n"
    "Thread 0 (crashed)\n"
    " 0  report_demo_host.exe!Fill [report_demo_host.cpp : 12 + 0x2]\n"
    " \n"
    "    Found by: inline record\n"
    " 1  report_demo_host.exe!wmain [report_demo_host.cpp : 27 + 0xa]\n"
    "    eip = 0x004017ba   esp = 0x0063fe70   ebp = 0x0063ff28   ebx = 0x00000000\n"
    "    esi = 0x66948100   edi = 0x7b629760   eax = 0x00000010   ecx = 0x0063fe40\n"
    "    edx = 0x00000000   efl = 0x00010246\n"
    "    Found by: given as instruction pointer in context\n"
    " 2  report_demo_host.exe!Run + 0x1f\n"
    "    eip = 0x00401234   esp = 0x0063ff30   ebp = 0x0063ff48\n"
    "    Found by: previous frame's frame pointer\n"
    " 3  ntdll.dll + 0x5ca07\n"
    "    eip = 0x7bc5ca07   esp = 0x0063ff50   ebp = 0x0063ff5c\n"
    "    Found by: previous frame's frame pointer\n"
    " 4  0xdeadbeef\n"
    "    eip = 0xdeadbeef   esp = 0x0063ff64\n"
    "    Found by: stack scanning\n"
    "\n"
    "Thread 1\n"
    " 0  ntdll.dll + 0xc51c\n"
    "    eip = 0x7bc0c51c   esp = 0x020cfc5c   ebp = 0x020cfdb8   ebx = 0x00000001\n"
    "    Found by: given as instruction pointer in context\n"
    "\n"
    "Loaded modules:\n"
    "0x00400000 - 0x00439fff  report_demo_host.exe  ???  (main)\n"
    "0x7bc00000 - 0x7beb9fff  ntdll.dll  6.1.7601.24059\n";

// Returns the text with the first match replaced, or empty text plus a failure when the fixture
// lacks it, so a changed fixture cannot pass unnoticed.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) ADD_FAILURE() << "the fixture has no " << from;
  return at == std::string::npos ? "" : text.replace(at, from.size(), to);
}

TEST(StackwalkOutput, SymbolisedFramesCountFromTheirModuleAndKeepTheirNames) {
  StackwalkOutput out;
  ASSERT_TRUE(ParseStackwalkOutput(kSymbolisedOutput, out));
  // For example, frame 1's eip 0x004017ba less the main module's base 0x00400000 gives offset
  // 0x17ba.
  ASSERT_TRUE(RebaseOnModules(out, ParseFrameAddresses(kReadableOutput, InstructionPointerName(out.cpu))));
  struct Expected {
    const char *function, *line, *offset, *from;
  } expected[] = {
      {"Fill", "12", "0x17ba", "module"},  // where it was inlined
      {"wmain", "27", "0x17ba", "module"},
      {"Run", "", "0x1234", "module"},
      {"", "", "0x5ca07", "module"},
      {"", "", "0xdeadbeef", "address"},
  };
  // Frame 0 has no registers, so it takes the address of frame 1 that it was inlined into, and
  // both read 0x17ba. For ntdll, 0x7bc5ca07 less 0x7bc00000 gives 0x5ca07.
  const auto& crashing = out.threads[0];
  ASSERT_EQ(crashing.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(crashing[i].function, expected[i].function);
    EXPECT_EQ(crashing[i].line, expected[i].line);
    EXPECT_EQ(crashing[i].offset, expected[i].offset);
    EXPECT_EQ(crashing[i].offset_from, expected[i].from);
  }
  // Rebasing replaces offsets only; file, function and line stay as -m gave them.
  EXPECT_EQ(crashing[1].file, "report_demo_host.cpp");
  // The other thread is rebased too: 0x7bc0c51c less 0x7bc00000 gives 0xc51c.
  EXPECT_EQ(out.threads[1][0].offset, "0xc51c");
}

// Where the readable output does not match the walk, every frame keeps what -m gave.
TEST(StackwalkOutput, OutputsThatDisagreeChangeNoFrame) {
  const std::string readable = kReadableOutput;
  // Each case differs from the walk in one way. The text, a thread or a frame is missing, a frame
  // is renumbered, or an address gives another module offset or lies outside the module. The other
  // cases drop the address after an inlined frame or use another register name.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"nothing", ""},
      {"a thread missing", readable.substr(0, readable.find("Thread 1"))},
      {"a frame missing", Replaced(readable, " 4  0xdeadbeef\n", "")},
      {"frames out of order", Replaced(readable, " 3  ntdll.dll", " 7  ntdll.dll")},
      {"another module offset", Replaced(readable, "eip = 0x7bc5ca07", "eip = 0x7bc5ca08")},
      {"outside the module", Replaced(readable, "eip = 0x00401234", "eip = 0x00501234")},
      {"no address after an inlined frame", Replaced(readable, "eip = 0x004017ba", "")},
      {"other registers", Replaced(readable, "eip = 0x00401234", "rip = 0x00401234")},
  };
  // For example, 0x7bc5ca08 would give 0x5ca08 where -m said 0x5ca07, and 0x00501234 lies past the
  // main module's end at 0x00439fff.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StackwalkOutput out;
    ASSERT_TRUE(ParseStackwalkOutput(kSymbolisedOutput, out));
    // The register name is fixed to eip, so the rip case finds no addresses to match.
    EXPECT_FALSE(RebaseOnModules(out, ParseFrameAddresses(c.text, "eip")));
    // Frame 1 keeps its -m offset 0xa even when the mismatch comes later, so a failed rebase
    // changes no frame at all.
    EXPECT_EQ(out.threads[0][1].offset, "0xa");
    EXPECT_EQ(out.threads[0][1].offset_from, "line");
    EXPECT_EQ(out.threads[0][2].offset_from, "function");
  }
}

}  // namespace
}  // namespace collector
