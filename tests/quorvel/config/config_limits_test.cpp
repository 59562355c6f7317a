// Configurations far beyond any real one: they load or are refused with a result,
// and never crash or hang the host's start.
#include <gtest/gtest.h>

#include <string>

#include "config/config_fixture.h"
#include "config/fixtures.h"

namespace {

constexpr HRESULT kFileTooLarge = static_cast<HRESULT>(0x800700DF);
constexpr size_t kLimitBytes = 1024 * 1024;

using ConfigLimitsTest = ConfigTest;

std::string Rules(const char* list, int count) {
  std::string rules = std::string("<") + list + ">";
  for (int i = 1; i <= count; ++i) {
    rules += "<unmanaged first=\"" + std::to_string(i) + "\" where=\"back\" module=\"m" + std::to_string(i) + "\"/>";
  }
  return rules + "</" + list + ">";
}

// A valid file of exactly `size` bytes: the settings, then a comment that fills it.
std::string PaddedTo(size_t size) {
  const std::string head = "<quorvel><runtime><enabled>true</enabled></runtime><!--";
  const std::string tail = "--></quorvel>";
  return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

// Thousands of rules, each list read in one pass: every rule with its own
// attributes, in document order, excludes first, and no more than 9999 a list.
TEST_F(ConfigLimitsTest, ThousandsOfRulesAreReadInOrderUpToTheListLimit) {
  ASSERT_EQ(S_OK, Load(ConfigWithRuntime(Rules("includeExceptions", 5000) + Rules("excludeExceptions", 10000))));
  ASSERT_EQ(9999u + 5000u, config_.rules.size());
  const ExceptionRule& lastExclude = config_.rules[9998];
  EXPECT_TRUE(lastExclude.exclude);
  EXPECT_EQ(9999u, lastExclude.firstCode);
  EXPECT_EQ(9999u, lastExclude.lastCode);
  EXPECT_EQ(WhereBack, lastExclude.where);
  EXPECT_EQ(L"m9999", lastExclude.module);
  const ExceptionRule& lastInclude = config_.rules.back();
  EXPECT_FALSE(lastInclude.exclude);
  EXPECT_EQ(5000u, lastInclude.firstCode);
  EXPECT_EQ(L"m5000", lastInclude.module);
  EXPECT_EQ(0u, lastInclude.fromAddress);
  EXPECT_EQ(0xFFFFFFFFu, lastInclude.toAddress);
}

// Over the limit the file is refused before it is parsed, with one line on the
// debugger output; at the limit it loads.
TEST_F(ConfigLimitsTest, FileOverTheSizeLimitIsRefusedAtOnce) {
  testing_support::DebugOutputCapture capture;
  EXPECT_EQ(kFileTooLarge, Load(PaddedTo(kLimitBytes + 1)));
  EXPECT_FALSE(config_.enabled);
  ASSERT_EQ(1u, capture.Lines().size());
  EXPECT_NE(std::string::npos, capture.Lines()[0].find(L"larger than 1048576 bytes"));
  EXPECT_EQ(S_OK, Load(PaddedTo(kLimitBytes)));
  EXPECT_TRUE(config_.enabled);
}

// Deep nesting and numbers beyond every type: a result, and no crash.
TEST_F(ConfigLimitsTest, DeepNestingAndHugeNumbersGiveAResult) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<d>";
  for (int i = 0; i < 100000; ++i) deep += "</d>";
  const HRESULT nested = Load(ConfigWithRuntime("<enabled>true</enabled>" + deep));
  EXPECT_TRUE(nested == S_OK || FAILED(nested)) << std::hex << nested;

  const std::string huge(400, '9');
  ASSERT_EQ(S_OK, Load(ConfigWithRuntime("<enabled>true</enabled><messagelogSize>" + huge +
                                         "</messagelogSize><supplementfileSize>-" + huge +
                                         "</supplementfileSize><includeExceptions><unmanaged first=\"" + huge +
                                         "\" from=\"0x" + huge + "\"/></includeExceptions>")));
  EXPECT_EQ(2147483647, config_.messagelogSize);
  EXPECT_EQ(-2147483647 - 1, config_.supplementfileSize);
  ASSERT_EQ(1u, config_.rules.size());
  EXPECT_EQ(0xFFFFFFFFu, config_.rules[0].firstCode);
}

}  // namespace
