/*
 * Checks how an upload is stored. Every part and form field is kept and served back byte for byte.
 * A repeated guid returns the first report's id without storing anything new. A dump alone is
 * accepted, and attachment file names cannot place files outside the report's folder.
 * StoredReportFolders counts report folders on disk, so the tests can compare the files against
 * the database count.
 */
#include <filesystem>

#include "api_fixture.h"

namespace collector::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ApiSubmit = ApiTest;

// Report folders sit one level below shard folders under reports/, so summing each shard's entries
// counts the reports on disk. A missing reports folder counts as zero.
size_t StoredReportFolders(const std::string& data_dir) {
  size_t count = 0;
  if (!fs::exists(data_dir + "/reports")) return 0;
  for (const auto& shard : fs::directory_iterator(data_dir + "/reports"))
    count += static_cast<size_t>(std::distance(fs::directory_iterator(shard), fs::directory_iterator()));
  return count;
}

TEST_P(ApiSubmit, KeepsEveryPartAndField) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  json answer = PostJson(client, "/api/minidump", CrashUpload("guid-keep"), status);
  ASSERT_EQ(status, 200) << answer;
  std::string id = answer["id"];
  EXPECT_EQ(id.size(), 32u);

  auto res = client.Get("/api/reports/" + id);
  ASSERT_TRUE(res && res->status == 200);
  json report = json::parse(res->body);
  EXPECT_EQ(report["product"], "Inventory");
  EXPECT_EQ(report["version"], "1.0.0");
  EXPECT_EQ(report["kind"], "1");
  EXPECT_EQ(report["comment"], "it crashed while importing");
  EXPECT_EQ(report["email"], "user@example.org");
  EXPECT_EQ(report["fields"]["guid"], "guid-keep");
  ASSERT_EQ(report["attachments"].size(), 2u);
  for (const auto& attachment : report["attachments"]) {
    // Each attachment is matched to its fixture by part name: the dump part to the .dmp file, the
    // other part to the decoded report JSON.
    std::string fixture = attachment["part"] == "upload_file_minidump" ? "access_violation_write.dmp"
                                                                       : "access_violation_write.json";
    auto file = client.Get(attachment["link"].get<std::string>());
    ASSERT_TRUE(file && file->status == 200) << attachment;
    EXPECT_EQ(file->body, Fixture(fixture)) << attachment;
    EXPECT_EQ(attachment["size"], Fixture(fixture).size());
  }
  // From the report's JSON decoding: the log's lines and the report's file list.
  ASSERT_EQ(report["message_log"].size(), 2u);
  EXPECT_EQ(report["message_log"][1]["text"], "1742 of 5000 records read");
  EXPECT_EQ(report["files"][0]["path"], "C:\\ProgramData\\Inventory\\import.log");
}

TEST_P(ApiSubmit, SameGuidTwiceGivesTheFirstIdAndStoresNothingNew) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  std::string first = PostJson(client, "/api/minidump", CrashUpload("guid-twice"), status)["id"];
  std::string again = PostJson(client, "/api/minidump", CrashUpload("guid-twice"), status)["id"];
  EXPECT_EQ(status, 200);
  EXPECT_EQ(first, again);
  std::string other = PostJson(client, "/api/minidump", CrashUpload("guid-other"), status)["id"];
  EXPECT_NE(other, first);
  EXPECT_EQ(collector->storage().CountReports(), 2);
  // The folder count matching the database count shows that the repeated guid created no folder on
  // disk.
  EXPECT_EQ(StoredReportFolders(data_dir()), 2u);
}

TEST_P(ApiSubmit, AcceptsADumpWithoutOtherFields) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  // Without a guid nothing marks a resend: each upload is a report.
  httplib::MultipartFormDataItems dump_only = {
      {"upload_file_minidump", Fixture("access_violation_write.dmp"), "x.dmp", "application/octet-stream"}};
  json a = PostJson(client, "/api/minidump", dump_only, status);
  EXPECT_EQ(status, 200);
  json b = PostJson(client, "/api/minidump", dump_only, status);
  EXPECT_EQ(status, 200);
  EXPECT_NE(a["id"], b["id"]);
}

TEST_P(ApiSubmit, AttachmentNamesCannotLeaveTheReportFolder) {
  auto collector = Start();
  auto client = collector->Client();
  auto items = CrashUpload("guid-names");
  const char* names[] = {"../../escape.txt", "..\\..\\escape.log", "..", "/etc/cron.d/job"};
  // Adds four attachments whose names use parent-directory steps with slashes and with
  // backslashes, a bare '..', and an absolute path.
  for (size_t i = 0; i < 4; ++i)
    items.push_back({"attachment_" + std::to_string(i + 1), "attached", names[i], "text/plain"});
  int status = 0;
  std::string id = PostJson(client, "/api/minidump", items, status)["id"];
  ASSERT_EQ(status, 200);

  // Report folders are sharded by the first two characters of the id.
  std::string folder = data_dir() + "/reports/" + id.substr(0, 2) + "/" + id;
  size_t inside = 0;
  // Every regular file in the data folder whose path contains "escape" must lie in this report's
  // folder. Exactly two such files are expected, from the first two names.
  for (const auto& entry : fs::recursive_directory_iterator(data_dir())) {
    std::string path = entry.path().string();
    if (entry.is_regular_file() && path.find("escape") != std::string::npos) {
      EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
      ++inside;
    }
  }
  EXPECT_EQ(inside, 2u);
  json report = json::parse(client.Get("/api/reports/" + id)->body);
  std::set<std::string> kept;
  for (const auto& a : report["attachments"]) kept.insert(a["name"]);
  // Stored names keep only the last path component, and '..' becomes '_.'. So '../../escape.txt'
  // is stored as 'escape.txt', the backslash name as 'escape.log', and '/etc/cron.d/job' as 'job'.
  for (const char* name : {"escape.txt", "escape.log", "_.", "job"}) EXPECT_EQ(kept.count(name), 1u) << name;
}

COLLECTOR_ON_EACH_DATABASE(ApiSubmit);

}  // namespace
}  // namespace collector::test
