// End to end with the upload library: an error event, an error list and virus counts
// go from Brennic.dll through the upload module under Wine; each report it delivered
// into its outbox is posted to the collector in the collector's multipart shape.
#include <gtest/gtest.h>

#include <filesystem>

#include "running_collector.h"
#include "test_support.h"
#include "wine_support.h"

namespace collector::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One outbox folder (companions/upload/README.md) as the multipart upload:
// type.txt -> type, param-<name>.txt -> param_<name>, attachment\<file> -> attachment.
httplib::MultipartFormDataItems FromOutbox(const fs::path& report) {
  // The type field always comes first; a missing type.txt gives it empty content.
  httplib::MultipartFormDataItems items = {{"type", ReadFile(report / "type.txt"), "", ""}};
  for (const auto& entry : fs::directory_iterator(report)) {
    std::string name = entry.path().filename().string();
    // rfind at 0 is a prefix test; substr(6, size - 10) drops "param-" and ".txt", so
    // "param-level.txt" becomes field "param_level".
    if (name.rfind("param-", 0) == 0 && entry.path().extension() == ".txt")
      items.push_back({"param_" + name.substr(6, name.size() - 10), ReadFile(entry.path()), "", ""});
  }
  // Attachments keep their file names and go as application/octet-stream; a report without an
  // attachment folder sends none.
  if (fs::exists(report / "attachment"))
    for (const auto& file : fs::directory_iterator(report / "attachment"))
      items.push_back(
          {"attachment", ReadFile(file.path()), file.path().filename().string(), "application/octet-stream"});
  return items;
}

TEST(WineBrennic, ErrorsAndVirusCountsArriveFromTheUploadModule) {
  if (!WineReady("brennic_host.exe")) GTEST_SKIP() << "no cross build or no Wine";
  TempDir product;
  // The programs are copied into a fresh folder, so the Data and Outbox folders beside them belong
  // to this test alone.
  for (const char* file : {"brennic_host.exe", "virus_host.exe", "Brennic.dll", "VrelInstall.dll", "Upload.dll",
                           "HvReport.exe"})
    fs::copy_file(kCrossBin + "/" + file, product.path() + "/" + file);
  fs::create_directories(product.path() + "/Data");
  std::string in = "cd " + product.path() + " && ";
  // The steps run one after another, each in its own Wine process with its output hidden; their
  // outcome is judged only through the Outbox folders below.
  RunQuietly(in + "wine cmd /c brennic_host.exe load 'error:0:E1001:disk full on C:' sleep:300 unload");
  RunQuietly(in + "wine cmd /c brennic_host.exe load deal:1:1");
  RunQuietly(in + "wine cmd /c brennic_host.exe load 'error:1:E1002:sent at once'");
  RunQuietly(in + "wine virus_host.exe load Brennic.dll report Trojan.Agent 'C:\\a.exe' report Trojan.Agent "
                  "'C:\\b.exe' reportmd5 Worm.Mailer 'C:\\c.exe' 0123456789abcdef0123456789abcdef");
  RunQuietly(in + "wine rundll32.exe Brennic.dll,Run32Send virustime");

  TempDir data;
  RunningCollector collector(TestSettings(data.path(), ""));
  auto client = collector.Client();
  std::vector<fs::path> reports;
  for (const auto& entry : fs::directory_iterator(product.path() + "/Outbox")) reports.push_back(entry.path());
  // Directory order is unspecified; sorting by path gives a fixed posting order.
  std::sort(reports.begin(), reports.end());
  ASSERT_EQ(reports.size(), 3u) << "error list, event at once, virus counts";
  for (const auto& report : reports) {
    int status = 0;
    // Each outbox folder is posted on its own, and each post must be accepted with status 200.
    json answer = PostJson(client, "/api/brennic", FromOutbox(report), status);
    EXPECT_EQ(status, 200) << report << " " << answer;
  }

  json kept = json::parse(client.Get("/api/brennic")->body);
  std::map<std::string, json> events;
  // Events are keyed by error_id, so a repeated id would keep only the last event seen.
  for (const auto& e : kept["events"]) events[e["error_id"]] = e;
  ASSERT_EQ(events.count("E1001"), 1u) << kept;
  EXPECT_EQ(events["E1001"]["info"], "disk full on C:");
  EXPECT_FALSE(events["E1001"]["client_id"].get<std::string>().empty()) << "the list names its client";
  ASSERT_EQ(events.count("E1002"), 1u) << kept;
  EXPECT_EQ(events["E1002"]["info"], "sent at once");

  std::map<std::string, json> viruses;
  // Viruses are keyed by name; Trojan.Agent, reported twice, must come back with count 2.
  for (const auto& v : kept["viruses"]) viruses[v["name"]] = v;
  ASSERT_EQ(viruses.size(), 2u) << kept;
  EXPECT_EQ(viruses["Trojan.Agent"]["count"], 2);
  EXPECT_EQ(viruses["Worm.Mailer"]["count"], 1);
  EXPECT_EQ(viruses["Worm.Mailer"]["md5"], "0123456789abcdef0123456789abcdef");
}

}  // namespace
}  // namespace collector::test
