/*
 * Follows uploaded reports through background processing into their stored state and their groups.
 * A crash dump is walked and grouped by its top-frame signature. Unreadable dumps end failed but
 * stay downloadable, and reports without a dump are grouped by their kind. Unfinished work
 * survives a restart or a stop. Each test reads a report's final state through WaitProcessed.
 */
#include <thread>

#include "api_fixture.h"

namespace collector::test {
namespace {

using nlohmann::json;
using ApiProcess = ApiTest;

TEST_P(ApiProcess, CrashIsProcessedAndGroupedBySignature) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  // Two uploads of the same dump with different guids and versions give two reports that share one
  // signature.
  std::string first = PostJson(client, "/api/minidump", CrashUpload("g1", "1.0.0"), status)["id"];
  std::string second = PostJson(client, "/api/minidump", CrashUpload("g2", "1.1.0"), status)["id"];
  ASSERT_EQ(status, 200);

  json report = collector->WaitProcessed(first);
  ASSERT_EQ(report["state"], "done") << report;
  EXPECT_EQ(report["exception_code"], "0xC0000005");
  EXPECT_EQ(report["exception_name"], "EXCEPTION_ACCESS_VIOLATION_WRITE");
  EXPECT_EQ(report["crash_address"], "0x00000010");
  EXPECT_EQ(report["frames"][0]["module"], "report_demo_host.exe");
  EXPECT_EQ(report["frames"][0]["offset"], "0x17ba");
  // With no function name known, the signature is the top frame's module and offset joined by '+'.
  EXPECT_EQ(report["signature"], "report_demo_host.exe+0x17ba");
  EXPECT_FALSE(report["threads"].empty());
  EXPECT_FALSE(report["modules"].empty());
  ASSERT_EQ(collector->WaitProcessed(second)["state"], "done");

  json groups = json::parse(client.Get("/api/groups")->body)["groups"];
  ASSERT_EQ(groups.size(), 1u) << groups;
  EXPECT_EQ(groups[0]["signature"], "report_demo_host.exe+0x17ba");
  EXPECT_EQ(groups[0]["count"], 2);
  // The group lists each distinct version and names the later upload as its last report.
  EXPECT_EQ(groups[0]["versions"], json({"1.0.0", "1.1.0"}));
  EXPECT_EQ(groups[0]["last_report"], second);
  EXPECT_LE(groups[0]["first_seen"].get<std::string>(), groups[0]["last_seen"].get<std::string>());

  // The signature goes into the path with its '+' percent-encoded as %2B.
  auto res = client.Get("/api/groups/" + std::string("report_demo_host.exe%2B0x17ba"));
  ASSERT_TRUE(res && res->status == 200);
  json members = json::parse(res->body)["reports"];
  ASSERT_EQ(members.size(), 2u);
  // Members come newest first: the second upload, then the first.
  EXPECT_EQ(members[0]["id"], second);
  EXPECT_EQ(members[1]["id"], first);
}

TEST_P(ApiProcess, UnreadableDumpsAreKeptAndShownFailed) {
  auto collector = Start();
  auto client = collector->Client();
  std::string real = Fixture("access_violation_write.dmp");
  struct Case {
    const char* name;
    std::string dump;
    const char* failure;
  } cases[] = {
      {"random file", std::string(5000, 'r'), "not a minidump"},
      {"truncated", real.substr(0, real.size() / 3), "truncated minidump"},
  };
  for (const auto& c : cases) {
    int status = 0;
    std::string id =
        PostJson(client, "/api/minidump", {{"upload_file_minidump", c.dump, "bad.dmp", "application/octet-stream"}},
                 status)["id"];
    ASSERT_EQ(status, 200) << c.name;
    json report = collector->WaitProcessed(id);
    EXPECT_EQ(report["state"], "failed") << c.name;
    // rfind at position 0 tests for a prefix, so the failure text may go on with detail after the
    // expected words.
    EXPECT_EQ(report["failure"].get<std::string>().rfind(c.failure, 0), 0u) << c.name << " " << report["failure"];
    auto kept = client.Get(report["attachments"][0]["link"].get<std::string>());
    EXPECT_TRUE(kept && kept->body == c.dump) << c.name;
  }
  json groups = json::parse(client.Get("/api/groups")->body)["groups"];
  EXPECT_TRUE(groups.empty()) << "failed reports form no group";
  EXPECT_EQ(client.Get("/healthz")->status, 200);
}

TEST_P(ApiProcess, ReportsWithoutADumpAreGroupedByKind) {
  auto collector = Start();
  auto client = collector->Client();
  json decoded = json::parse(Fixture("access_violation_write.json"));
  // Replaces the decoded report section with kind 4 and its name, so the name is available to the
  // signature.
  decoded["report"] = {{"kind", 4}, {"kindName", "user abort"}};
  struct Case {
    const char* name;
    httplib::MultipartFormDataItems items;
    const char* signature;
  } cases[] = {
      {"with its JSON decoding",
       {{"report_json", decoded.dump(), "r.json", "application/json"}, {"kind", "4", "", ""}},
       "(user abort)"},
      {"with the report file only",
       {{"report_file", "QVRP", "r.qvrp", "application/octet-stream"}, {"kind", "6", "", ""}},
       "(kind 6)"},
  };
  // A report with a kind name gets that name in parentheses as its signature. With only the raw
  // file, nothing names kind 6, so the number is used.
  for (const auto& c : cases) {
    int status = 0;
    std::string id = PostJson(client, "/api/minidump", c.items, status)["id"];
    ASSERT_EQ(status, 200) << c.name;
    json report = collector->WaitProcessed(id);
    EXPECT_EQ(report["state"], "done") << c.name;
    EXPECT_EQ(report["signature"], c.signature) << c.name;
    EXPECT_TRUE(report["frames"].empty()) << c.name;
  }
  EXPECT_EQ(json::parse(client.Get("/api/groups")->body)["groups"].size(), 2u);
}

TEST_P(ApiProcess, PendingReportsAreProcessedAfterARestart) {
  Settings idle = MakeSettings();
  // With no workers the report stays pending, and the next collector on the same data must pick it
  // up.
  idle.process_workers = 0;
  std::string id;
  {
    auto collector = Start(idle);
    auto client = collector->Client();
    int status = 0;
    id = PostJson(client, "/api/minidump", CrashUpload("g-restart"), status)["id"];
    ASSERT_EQ(status, 200);
    EXPECT_EQ(json::parse(client.Get("/api/reports/" + id)->body)["state"], "pending");
  }
  auto collector = Start();
  EXPECT_EQ(collector->WaitProcessed(id)["state"], "done");
}

TEST_P(ApiProcess, StoppingHandsBackTheReportInProcessing) {
  TempDir tools;
  Settings hanging = MakeSettings();
  // The walker sleeps 60 s, so the report is still in processing when Stop runs.
  hanging.stackwalk_path = WriteScript(tools.path(), "walker", "sleep 60");
  std::string id;
  {
    auto collector = Start(hanging);
    auto client = collector->Client();
    int status = 0;
    id = PostJson(client, "/api/minidump", CrashUpload("g-stop"), status)["id"];
    ASSERT_EQ(status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the walker is running
    auto start = std::chrono::steady_clock::now();
    collector->Stop();
    // Stop must end the hanging walker rather than wait out its 60 s, and the report must go back
    // for the next collector to finish with the normal walker.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  auto collector = Start();
  EXPECT_EQ(collector->WaitProcessed(id)["state"], "done");
}

TEST_P(ApiProcess, UnknownReportsAndFilesAre404) {
  auto collector = Start();
  auto client = collector->Client();
  // Covers an unknown but well-formed id, an id of the wrong shape, a file of an unknown report
  // and an unknown route, each of which must give 404 with a JSON error.
  for (const char* path : {"/api/reports/0123456789abcdef0123456789abcdef", "/api/reports/not-an-id",
                           "/api/reports/0123456789abcdef0123456789abcdef/files/00-x.dmp", "/api/nothing"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_TRUE(json::parse(res->body, nullptr, false).contains("error")) << path << " " << res->body;
  }
}

COLLECTOR_ON_EACH_DATABASE(ApiProcess);

}  // namespace
}  // namespace collector::test
