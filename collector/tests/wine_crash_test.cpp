// End to end with the project's own programs: the demo crash host crashes under
// Wine, the library and the client write the dump and the report's JSON, and the
// collector stores and processes the upload. Skipped when the cross build is absent.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "running_collector.h"
#include "wine_support.h"
#include "test_support.h"

namespace collector::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(WineCrash, TheDemoHostsCrashArrivesProcessed) {
  if (!WineReady("report_demo_host.exe")) GTEST_SKIP() << "no cross build or no Wine";

  TempDir work;
  CrashFiles crash = RunCrashingHost(work.path(), "report_demo_host.exe",
                                     {"Quorvel.dll", "QuorvelClient.exe", "QuorvelLauncher.exe"}, "crash");
  ASSERT_FALSE(crash.dump.empty()) << crash.printed;
  std::string dump = crash.dump, decoded = crash.decoded;

  // What the library saw at the crash, from the report's own decoding.
  json seen = json::parse(decoded)["report"];
  auto hex = [](const json& v) { return std::stoull(v.get<std::string>(), nullptr, 16); };
  unsigned long long offset = hex(seen["exceptionAddress"]) - hex(seen["faultModuleBase"]);
  char expected_offset[32], expected_address[32];
  std::snprintf(expected_offset, sizeof expected_offset, "0x%llx", offset);
  std::snprintf(expected_address, sizeof expected_address, "0x%08llx", hex(seen["exceptionInformation"][1]));
  std::string module = seen["faultModulePath"].get<std::string>();
  module = module.substr(module.find_last_of('\\') + 1);

  TempDir data;
  RunningCollector collector(TestSettings(data.path(), ""));
  auto client = collector.Client();
  int status = 0;
  std::string id = PostJson(client, "/api/minidump",
                            {{"upload_file_minidump", dump, crash.name + ".dmp", "application/octet-stream"},
                             {"report_json", decoded, crash.name + ".json", "application/json"},
                             {"guid", crash.name, "", ""}},
                            status)["id"];
  ASSERT_EQ(status, 200);
  json report = collector.WaitProcessed(id);
  ASSERT_EQ(report["state"], "done") << report;
  EXPECT_EQ(report["exception_code"], seen["exceptionCode"]);
  EXPECT_EQ(report["exception_code"], "0xC0000005");
  EXPECT_EQ(report["crash_address"], expected_address);
  EXPECT_EQ(report["crash_address"], "0x00000010");
  EXPECT_EQ(Lower(report["frames"][0]["module"]), Lower(module));
  EXPECT_EQ(report["frames"][0]["offset"], expected_offset);
  EXPECT_EQ(report["signature"], module + "+" + expected_offset);
}

}  // namespace
}  // namespace collector::test
