// POST /api/symbols and the reprocess endpoints against each database, with the
// fixture dump (the demo crash, written under Wine: no CodeView records) and a
// hand-written symbol file for its main module, found by code file and identifier.
#include <filesystem>

#include "api_fixture.h"

namespace collector::test {
namespace {

using nlohmann::json;
using ApiSymbols = ApiTest;

// report_demo_host.exe in the fixture dump: time stamp 6B1DF1DD, image size 3a000;
// the crash is at offset 0x17ba.
const char kDemoSymbols[] =
    "MODULE windows x86 00112233445566778899AABBCCDDEEFF1 report_demo_host.pdb\n"
    "INFO CODE_ID 6B1DF1DD3a000 report_demo_host.exe\n"
    "FILE 0 demo/report_demo_host.cpp\n"
    "FUNC 1700 100 0 wmain\n"
    "17b0 10 27 0\n";

// Uploads content as the symbol_file part and returns the JSON answer, with the HTTP code written
// to status.
json PostSymbols(httplib::Client& client, const std::string& content, int& status) {
  return PostJson(client, "/api/symbols", {{"symbol_file", content, "x.sym", "application/octet-stream"}}, status);
}

TEST_P(ApiSymbols, StoredSymbolsNameTheFrameOfAReportProcessedBefore) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  std::string id = PostJson(client, "/api/minidump", CrashUpload("g1"), status)["id"];
  // Processed before any symbols are stored, the signature is module plus offset.
  ASSERT_EQ(collector->WaitProcessed(id)["signature"], "report_demo_host.exe+0x17ba");

  json stored = PostSymbols(client, kDemoSymbols, status);
  ASSERT_EQ(status, 200) << stored;
  // A stored file is identified by the debug file name and debug id from its MODULE line.
  EXPECT_EQ(stored["id"], "report_demo_host.pdb/00112233445566778899AABBCCDDEEFF1");
  std::string symbols = data_dir() + "/symbols/";
  EXPECT_EQ(ReadFile(symbols + "report_demo_host.pdb/00112233445566778899AABBCCDDEEFF1/report_demo_host.sym"),
            kDemoSymbols);
  // A second entry, under the code file name and the code id (time stamp followed by image size),
  // points back to the debug name and id, so the symbols can be found from the code file alone.
  EXPECT_EQ(ReadFile(symbols + "report_demo_host.exe/6B1DF1DD3a000/debug-identity"),
            "00112233445566778899AABBCCDDEEFF1 report_demo_host.pdb\n");

  auto res = client.Post("/api/reports/" + id + "/reprocess");
  ASSERT_TRUE(res);
  // Reprocessing is accepted with 202 and runs in the background; WaitProcessed then waits for the
  // new result.
  EXPECT_EQ(res->status, 202) << res->body;
  json report = collector->WaitProcessed(id);
  ASSERT_EQ(report["state"], "done") << report;
  EXPECT_EQ(report["frames"][0]["function"], "wmain");
  EXPECT_EQ(report["frames"][0]["file"], "demo/report_demo_host.cpp");
  EXPECT_EQ(report["frames"][0]["line"], 27);
  EXPECT_EQ(report["frames"][0]["offset"], "0x17ba") << "still counted from the module's base";
  EXPECT_EQ(report["frames"][0]["offset_from"], "module");
  // Once a function is known, the signature becomes module!function instead of module+offset.
  EXPECT_EQ(report["signature"], "report_demo_host.exe!wmain");
  // The stored dump is the one that arrived; the walker's copy is gone.
  auto folder = std::filesystem::path(data_dir()) / "reports" / id.substr(0, 2) / id;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().string().find(".completed"), std::string::npos) << entry.path();
}

TEST_P(ApiSymbols, ModuleReprocessingTakesOnlyReportsTheSymbolsCanChange) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  std::string crash = PostJson(client, "/api/minidump", CrashUpload("g1"), status)["id"];
  auto broken = CrashUpload("g2");
  // Replacing the dump bytes makes the second report fail processing while it still exists as a
  // report.
  for (auto& item : broken)
    if (item.name == "upload_file_minidump") item.content = "MDMP but cut short";
  std::string failed = PostJson(client, "/api/minidump", broken, status)["id"];
  ASSERT_EQ(collector->WaitProcessed(crash)["state"], "done");
  ASSERT_EQ(collector->WaitProcessed(failed)["state"], "failed");

  struct Case {
    std::string module;
    int queued;
  } cases[] = {{"other.dll", 1}, {"REPORT_DEMO_HOST.EXE", 2}};
  for (const auto& c : cases) {
    auto res = client.Post("/api/reprocess?module=" + c.module);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 202);
    EXPECT_EQ(json::parse(res->body)["queued"], c.queued) << c.module;
    // After each round both reports return to the same final state as before.
    EXPECT_EQ(collector->WaitProcessed(crash)["state"], "done");
    EXPECT_EQ(collector->WaitProcessed(failed)["state"], "failed");
  }
}

TEST_P(ApiSymbols, RefusesWhatIsNoSymbolFileAndUnknownReports) {
  auto collector = Start();
  auto client = collector->Client();
  struct Case {
    const char* what;
    httplib::MultipartFormDataItems items;
    std::string reason;
  } cases[] = {
      {"no part", {{"other", "x", "x.sym", ""}}, "no part named symbol_file"},
      {"text", {{"symbol_file", "hello", "x.sym", ""}}, "not a symbol file"},
      {"broken module", {{"symbol_file", "MZ and nothing", "x.dll", ""}}, "not a PE file"},
      {"other system", {{"symbol_file", "MODULE Linux x86 ABC1 libx.so\n", "x.sym", ""}}, "Linux"},
      {"path in name", {{"symbol_file", "MODULE windows x86 ABC1 ../x.pdb\n", "x.sym", ""}}, "malformed"},
  };
  // Each refusal must name its reason in the error: a missing part, text that is no symbol file, a
  // file that starts like a PE image, a MODULE line for another system, and a debug name that
  // holds a path.
  for (const auto& c : cases) {
    int status = 0;
    json answer = PostJson(client, "/api/symbols", c.items, status);
    EXPECT_EQ(status, 400) << c.what;
    EXPECT_NE(answer.value("error", "").find(c.reason), std::string::npos) << c.what << ": " << answer;
  }
  // The '../x.pdb' name must not have created a folder in the symbols store.
  EXPECT_FALSE(std::filesystem::exists(data_dir() + "/symbols/..x.pdb"));
  auto res = client.Post("/api/reports/0123456789abcdef0123456789abcdef/reprocess");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  // Module reprocessing without a module parameter is a bad request.
  res = client.Post("/api/reprocess");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
}

TEST_P(ApiSymbols, SymbolsAndReprocessingNeedTheToken) {
  auto settings = MakeSettings();
  settings.token = "s3cret";
  auto collector = Start(settings);
  auto client = collector->Client();
  int status = 0;
  // Without the token, both the symbols upload and module reprocessing answer 401; the query token
  // then admits the upload.
  PostSymbols(client, kDemoSymbols, status);
  EXPECT_EQ(status, 401);
  auto res = client.Post("/api/reprocess?module=x.dll");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  PostJson(client, "/api/symbols?token=s3cret", {{"symbol_file", kDemoSymbols, "x.sym", ""}}, status);
  EXPECT_EQ(status, 200);
}

COLLECTOR_ON_EACH_DATABASE(ApiSymbols);

}  // namespace
}  // namespace collector::test
