// The "delivery" element as a product writes it: every setting read, words in any
// case, values out of range or unknown give the default and are named for the log;
// a file without the element is not a delivery configuration.
#include "delivery_config.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include "delivery_files.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Each test works in its own temporary folder. SetUp initializes COM on the test thread before any
// read, and TearDown balances it.
class DeliveryConfigFile : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
  // Wraps the given markup in a root that also holds a runtime section, so each test supplies only
  // the delivery element; an empty string yields a file without it.
  client::DeliveryConfig Read(const std::string& delivery) {
    std::string text = "<?xml version=\"1.0\"?>\n<quorvel><runtime><enabled>true</enabled></runtime>" + delivery +
                       "</quorvel>\n";
    delivery::WriteWholeFile(dir_ / L"QuorvelConfig.xml", text);
    return client::ReadDeliveryConfig(dir_ / L"QuorvelConfig.xml");
  }
  TempDir dir_;
};

TEST_F(DeliveryConfigFile, ReadsEverySetting) {
  // The URL's surrounding spaces are trimmed, "Always" maps to kAlways regardless of case, and
  // zero is accepted for retrySeconds.
  client::DeliveryConfig config = Read(
      "<delivery><uploadUrl> https://c.example/up </uploadUrl><consent>Always</consent>"
      "<minidumpType>fullMemory</minidumpType><attachFiles>false</attachFiles>"
      "<attachmentLimitKB>64</attachmentLimitKB><keepReports>5</keepReports><keepMegabytes>7</keepMegabytes>"
      "<keepDays>9</keepDays><timeoutSeconds>4</timeoutSeconds><retrySeconds>0</retrySeconds></delivery>");
  ASSERT_TRUE(config.present);
  EXPECT_EQ(L"https://c.example/up", config.uploadUrl);
  EXPECT_EQ(client::Consent::kAlways, config.consent);
  EXPECT_EQ(client::DumpType::kFullMemory, config.minidumpType);
  EXPECT_FALSE(config.attachFiles);
  EXPECT_EQ(64u, config.attachmentLimitKB);
  EXPECT_EQ(5u, config.retention.reports);
  EXPECT_EQ(7u, config.retention.megabytes);
  EXPECT_EQ(9u, config.retention.days);
  EXPECT_EQ(4u, config.timeoutSeconds);
  EXPECT_EQ(0u, config.retrySeconds);
  EXPECT_TRUE(config.problems.empty()) << Narrow(config.problems);
}

TEST_F(DeliveryConfigFile, DefaultsForWhatIsMissingOrNotUnderstood) {
  // Unknown words and out-of-range numbers fall back to defaults: consent kAsk, normal dumps,
  // attachments on, a 10240 KB limit and 30 days to keep. Each rejected value is named in
  // problems, quoted where it is a word.
  client::DeliveryConfig config =
      Read("<delivery><consent>sometimes</consent><minidumpType>tiny</minidumpType>"
           "<attachmentLimitKB>-1</attachmentLimitKB><keepDays>0</keepDays></delivery>");
  ASSERT_TRUE(config.present);
  EXPECT_TRUE(config.uploadUrl.empty());
  EXPECT_EQ(client::Consent::kAsk, config.consent);
  EXPECT_EQ(client::DumpType::kNormal, config.minidumpType);
  EXPECT_TRUE(config.attachFiles);
  EXPECT_EQ(10240u, config.attachmentLimitKB);
  EXPECT_EQ(30u, config.retention.days);
  for (const char* named : {"consent \"sometimes\"", "minidumpType \"tiny\"", "attachmentLimitKB", "keepDays"})
    EXPECT_NE(std::string::npos, Narrow(config.problems).find(named)) << named << ": " << Narrow(config.problems);
}

TEST_F(DeliveryConfigFile, AFileWithoutTheElementOrNoFileIsNotOne) {
  // present is false for a file whose root lacks the delivery element, for a missing file and for
  // an empty path.
  EXPECT_FALSE(Read("").present);
  EXPECT_FALSE(client::ReadDeliveryConfig(dir_ / L"none.xml").present);
  EXPECT_FALSE(client::ReadDeliveryConfig(L"").present);
}

TEST_F(DeliveryConfigFile, FoundBesideTheHostOrInItsX86Folder) {
  // With the config only in x86 it is found there; once one also sits beside the host, that one is
  // returned instead. A bare file name with no folder finds nothing.
  CreateDirectoryW((dir_ / L"x86").c_str(), nullptr);
  delivery::WriteWholeFile(dir_ / L"x86\\QuorvelConfig.xml", "<quorvel/>");
  EXPECT_EQ(dir_ / L"x86\\QuorvelConfig.xml", client::FindConfigForHost(dir_ / L"host.exe"));
  delivery::WriteWholeFile(dir_ / L"QuorvelConfig.xml", "<quorvel/>");
  EXPECT_EQ(dir_ / L"QuorvelConfig.xml", client::FindConfigForHost(dir_ / L"host.exe"));
  EXPECT_EQ(L"", client::FindConfigForHost(L"host.exe"));
}

}  // namespace
