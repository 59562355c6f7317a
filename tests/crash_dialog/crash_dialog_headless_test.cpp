// Where no window can be made (the prefix's default desktop has no display, as a
// service or a lost display would have none), the dialog sends nothing and says why.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(CrashDialogHeadless, SendsNothingAndNamesTheFailedCall) {
  testing_support::TempDir folder;
  testing_support::ChildResult result = testing_support::RunChild(
      testing_support::BuiltFile(L"crash_dialog_probe.exe"), L"crash \"" + (folder / L"sent.txt") + L"\"", 30000);
  ASSERT_TRUE(result.started);
  ASSERT_FALSE(result.timedOut) << "a window appeared on the default desktop: this test needs it without a display";
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_NE(result.output.find("crash dialog: DialogBoxIndirectParam failed: "), std::string::npos) << result.output;
  std::vector<uint8_t> sent = testing_support::ReadFileBytes(folder / L"sent.txt");
  EXPECT_EQ(std::string(sent.begin(), sent.end()), "returned=not-shown\n");
}

}  // namespace
