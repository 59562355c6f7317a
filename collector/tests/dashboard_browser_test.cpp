// The pages as a real browser reads them: headless Chromium loads each one and the
// test reads the document it built (--dump-dom), so what counts is the parsed DOM,
// not the bytes the server sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include "child_process.h"
#include "dashboard_seed.h"
#include "running_collector.h"
#include "test_support.h"

namespace collector::test {
namespace {

// Fixed path of the browser; SetUp skips every test when this path is not executable.
const char kChromium[] = "/usr/bin/chromium";

class DashboardBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kChromium, X_OK) != 0)
      GTEST_SKIP() << "no browser at " << kChromium << " (scripts/install-deps.sh installs Debian's chromium)";
  }

  // The document as the browser holds it once the page has loaded.
  std::string Dom(int port, const std::string& path) {
    // Runs the browser headless against the local collector with its own profile folder. The run
    // has a 60 s limit and a 16u << 20 = 16 MiB cap on output, which is the dumped document.
    ChildResult child = RunChild(
        {kChromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
         "--user-data-dir=" + profile_.path(), "--dump-dom", "http://127.0.0.1:" + std::to_string(port) + path},
        std::chrono::seconds(60), 16u << 20);
    EXPECT_TRUE(child.started) << child.start_error;
    EXPECT_EQ(child.exit_code, 0) << child.err_tail;
    // The break hints inside long names are no part of the text a reader sees.
    std::string dom = child.out;
    // Erases each five-character "<wbr>" in turn until none is left.
    for (size_t at; (at = dom.find("<wbr>")) != std::string::npos;) dom.erase(at, 5);
    return dom;
  }

  // data_ holds the collector's data folder, and profile_ keeps the browser's profile apart from
  // any other.
  TempDir data_;
  TempDir profile_;
};

bool Has(const std::string& dom, const std::string& part) { return dom.find(part) != std::string::npos; }

TEST_F(DashboardBrowser, EachPageShowsItsGroupFramesAndLogLines) {
  Settings settings = TestSettings(data_.path(), "");
  std::string symbolized;
  {
    // The symbolized report is written straight into storage, and that storage is released at the
    // end of this scope, before the collector starts on the same folder.
    auto storage = OpenStorage("", data_.path());
    symbolized = SeedDone(*storage, "report_demo_host.exe!ImportRecords(Store&)", DaysAgo(0), "Inventory", "1.0.0",
                          SymbolizedDetails());
  }
  RunningCollector collector(settings);
  auto client = collector.Client();
  int status = 0;
  auto upload = CrashUpload("browser-1", "1.2.0");
  // The comment carries a script tag, which the report page must show as text and never run.
  for (auto& item : upload)
    if (item.name == "comment") item.content = "<script>document.title='owned'</script>closed at once";
  std::string id = PostJson(client, "/api/minidump", upload, status)["id"];
  ASSERT_EQ(status, 200);
  ASSERT_EQ(collector.WaitProcessed(id)["state"], "done");
  // A brennic event for one client gives that page a row to show.
  PostJson(client, "/api/brennic",
           {{"type", "RunState", "", ""},
            {"cid", "WS-0142", "", ""},
            {"param_HV_ErrorID", "1001", "", ""},
            {"param_HV_Info", "scan engine stopped", "", ""}},
           status);
  ASSERT_EQ(status, 200);

  // Each Dom call loads one page and searches the built document, where the browser has re-escaped
  // text, so the '&' in a name appears as '&amp;'.
  std::string groups = Dom(collector.port(), "/");
  EXPECT_TRUE(Has(groups, "<code>report_demo_host.exe+0x17ba</code>")) << groups;
  EXPECT_TRUE(Has(groups, "<code>report_demo_host.exe!ImportRecords(Store&amp;)</code>"));
  EXPECT_TRUE(Has(groups, "<rect class=\"day\"")) << "the chart is part of the document";

  std::string crash = Dom(collector.port(), "/reports/" + id);
  for (const char* part : {"Access violation: write to address 0x00000010", "report_demo_host.exe + 0x17ba",
                           "importing inventory.db", "1742 of 5000 records read", "<details class=\"thread\">",
                           "&lt;script&gt;document.title='owned'&lt;/script&gt;closed at once"})
    EXPECT_TRUE(Has(crash, part)) << part;
  EXPECT_FALSE(Has(crash, "<script")) << "the comment stays text";
  EXPECT_FALSE(Has(crash, "<title>owned")) << "no script ran";

  std::string frames = Dom(collector.port(), "/reports/" + symbolized);
  EXPECT_TRUE(Has(frames, "ImportRecords(Store&amp;)"));
  EXPECT_TRUE(Has(frames, "demo/import.cpp:42"));

  std::string brennic = Dom(collector.port(), "/brennic");
  EXPECT_TRUE(Has(brennic, ">WS-0142</a>"));
  EXPECT_TRUE(Has(brennic, "scan engine stopped"));
}

}  // namespace
}  // namespace collector::test
