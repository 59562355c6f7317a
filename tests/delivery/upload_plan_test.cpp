// What a report carries: attachments numbered from 1 over the files that are sent,
// missing and oversized files named in the JSON and not sent, no dump part without
// a dump; staging writes it all into one entry and the guid stays with it.
#include "upload_plan.h"

#include <gtest/gtest.h>

#include "delivery_files.h"
#include "test_support.h"

using namespace testing_support;

namespace {

TEST(UploadPlan, StagedEntryHoldsWhatIsSentAndNamesWhatIsNot) {
  TempDir dir;
  delivery::WriteWholeFile(dir / L"small.log", "small");
  delivery::WriteWholeFile(dir / L"big.bin", std::string(2048, 'b'));
  delivery::WriteWholeFile(dir / L"second.log", "second");
  delivery::ReportForUpload report;
  report.stem = L"MarluneApp77";
  report.product = "Inventory";
  report.version = "2.0";
  report.kind = 4;
  report.reportBytes = "report bytes";
  report.reportJson = "{\n  \"report\": {\"kindName\": \"userAbort\"}\n}\n";
  report.supplementary = {dir / L"small.log", dir / L"gone.log", dir / L"big.bin", dir / L"second.log"};
  report.attachmentLimitKB = 1;
  report.url = L"http://127.0.0.1:1/x";

  delivery::UploadPlan plan = delivery::PlanUpload(report);
  std::wstring error;
  std::wstring name = delivery::StageUpload(dir.path(), report, plan, &error);
  ASSERT_FALSE(name.empty()) << Narrow(error);
  std::wstring staged = delivery::PendingFolder(dir.path()) + L"\\~" + name;
  delivery::EntryManifest manifest;
  ASSERT_TRUE(delivery::ReadEntry(staged, &manifest));

  std::vector<std::string> parts;
  for (const auto& file : manifest.files) parts.push_back(file.part);
  EXPECT_EQ((std::vector<std::string>{"report_file", "report_json", "attachment_1", "attachment_2"}), parts)
      << "no dump part without a dump";
  EXPECT_EQ(L"second.log", manifest.files[3].fileName);
  EXPECT_EQ(L"MarluneApp77.qvrp", manifest.files[0].fileName);
  ASSERT_EQ(1u, manifest.missing.size());
  ASSERT_EQ(1u, manifest.overLimit.size());
  EXPECT_EQ(2048u, manifest.overLimit[0].second);
  EXPECT_EQ(plan.guid, manifest.Field("guid"));
  EXPECT_EQ("4", manifest.Field("kind"));

  std::string json;
  ASSERT_TRUE(delivery::ReadWholeFile(staged + L"\\report.json", &json));
  EXPECT_NE(std::string::npos, json.find("\"kindName\": \"userAbort\"},\n  \"upload\": {\"guid\": \"" + plan.guid));
  EXPECT_NE(std::string::npos, json.find("gone.log\"]"));
  EXPECT_NE(std::string::npos, json.find("\"size\": 2048}]"));

  // Queued with the user's words; the guid made at staging goes with it.
  ASSERT_TRUE(delivery::QueueStaged(dir.path(), name, L"it froze\r\nthen crashed", L"a@b.c", &error));
  ASSERT_TRUE(delivery::ReadEntry(delivery::PendingFolder(dir.path()) + L"\\" + name, &manifest));
  EXPECT_EQ("it froze\r\nthen crashed", manifest.Field("comment"));
  EXPECT_EQ(plan.guid, manifest.Field("guid"));
  EXPECT_EQ(std::vector<std::wstring>{name}, delivery::ListEntries(delivery::PendingFolder(dir.path())));
}

}  // namespace
