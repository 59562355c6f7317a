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
  EXPECT_EQ(out.crashing_thread, 1);
  ASSERT_EQ(out.modules.size(), 2u);
  EXPECT_TRUE(out.modules[0].main);
  EXPECT_EQ(out.modules[0].debug_id, "ABCDEF1");
  EXPECT_EQ(out.modules[1].base, "0x7bc00000");
  EXPECT_FALSE(out.modules[1].main);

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
  ASSERT_TRUE(ParseStackwalkOutput("OS|Windows NT|10\nCPU|x86||1\nCrash|No crash||\n", out));
  EXPECT_EQ(out.crashing_thread, -1);
  EXPECT_EQ(out.crash_reason, "No crash");
}

TEST(StackwalkOutput, RejectsTextThatIsNotWalkerOutput) {
  for (const char* text : {"", "garbage\n", "OS|Windows NT|10\n", "0|0|a.dll||||0x1\n"}) {
    StackwalkOutput out;
    EXPECT_FALSE(ParseStackwalkOutput(text, out)) << text;
  }
}

}  // namespace
}  // namespace collector
