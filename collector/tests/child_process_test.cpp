/*
 * Tests RunChild, which starts a program under a time limit and an output cap. It returns stdout,
 * the tail of stderr and the exit code, plus flags for a start failure, a time-out and cut output.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace collector {
namespace {

using namespace std::chrono_literals;

TEST(RunChild, CollectsOutputAndExitCode) {
  test::TempDir dir;
  auto script = test::WriteScript(dir.path(), "talk", "echo out; echo err >&2; exit 3");
  ChildResult r = RunChild({script}, 5s, 1024);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err_tail, "err\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.timed_out);
}

TEST(RunChild, EndsChildrenThatOverrunTheirLimits) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* body;
    bool timed_out, cut;
  } cases[] = {
      {"hangs with open outputs", "sleep 30", true, false},
      {"closes its outputs, then hangs", "exec >/dev/null 2>&1; sleep 30", true, false},
      {"writes without end", "while :; do echo xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; done", false, true},
  };
  // The second case closes its outputs before hanging, so end of output cannot be taken as the
  // child's end. The third case is stopped by the 64 KiB cap, not by the time limit.
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    ChildResult r = RunChild({test::WriteScript(dir.path(), "child", c.body)}, 500ms, 64 * 1024);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.name;
    EXPECT_EQ(r.timed_out, c.timed_out) << c.name;
    EXPECT_EQ(r.output_cut, c.cut) << c.name;
  }
}

TEST(RunChild, ReportsAProgramThatCannotStart) {
  ChildResult r = RunChild({"/nonexistent/walker"}, 1s, 1024);
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.start_error.empty());
}

}  // namespace
}  // namespace collector
