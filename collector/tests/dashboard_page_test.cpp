/*
 * Fetches the dashboard's HTML pages over HTTP and checks their text, headers and escaping on each
 * database. Reports come either from real uploads or are seeded into storage before a collector
 * starts. Get strips the break hints so text matches what a reader sees, and ExpectNoClientMarkup
 * checks that client text never opens a tag. The tests cover a report page and its group, reports
 * in each state, and group filtering, paging and the day chart. They also cover the brennic event
 * list and a database failure.
 */
#include "api_fixture.h"
#include "dashboard_seed.h"
#include "sql_connection.h"

namespace collector::test {
namespace {

using nlohmann::json;
using DashboardPages = ApiTest;

// Client-controlled texts that would open script or image elements if sent unescaped; the tests
// expect them back with <, >, quotes and & as entities.
const char kHostileProduct[] = "<script>alert('product')</script>Inventory";
const char kHostileComment[] = "</pre><script>alert(\"comment\")</script> it crashed & closed";
const char kHostileFile[] = "C:\\\"><img src=x onerror=alert(1)>.log";

// A page reduced to what the tests check: status, two headers and the body.
struct Page {
  int status = 0;
  std::string type, policy, body;
};

Page Get(httplib::Client& client, const std::string& path) {
  Page page;
  auto res = client.Get(path);
  // No response leaves status 0 and an empty body, so the checks fail instead of reading a missing
  // result.
  if (!res) return page;
  page.status = res->status;
  page.type = res->get_header_value("Content-Type");
  page.policy = res->get_header_value("Content-Security-Policy");
  // The break hints inside long names are no part of the text a reader sees.
  page.body = res->body;
  for (size_t at; (at = page.body.find("<wbr>")) != std::string::npos;) page.body.erase(at, 5);
  return page;
}

bool Has(const Page& page, const std::string& part) { return page.body.find(part) != std::string::npos; }

// Nothing a client sent may open an element: every tag on a page is the server's.
void ExpectNoClientMarkup(const Page& page, const std::string& where) {
  EXPECT_FALSE(Has(page, "<script")) << where;
  EXPECT_FALSE(Has(page, "<img")) << where;
  EXPECT_FALSE(Has(page, "alert('product')")) << where;  // the quote too comes escaped
}

TEST_P(DashboardPages, AnUploadedCrashReadsOnItsPageAndInItsGroup) {
  auto collector = Start();
  auto client = collector->Client();
  auto upload = CrashUpload("page-1", "2.1.0");
  for (auto& item : upload) {
    if (item.name == "product") item.content = kHostileProduct;
    if (item.name == "comment") item.content = kHostileComment;
  }
  // The file list comes from the client's report: it names files as it likes.
  json report_json = json::parse(Fixture("access_violation_write.json"));
  // Adds an extra file entry whose path tries to close an attribute and open an image tag.
  report_json["files"].push_back({{"path", kHostileFile}});
  for (auto& item : upload)
    if (item.name == "report_json") item.content = report_json.dump();
  // An extra attachment gives the page a download link to follow.
  upload.push_back({"attachment_1", "log text", "import.log", "text/plain"});
  int status = 0;
  std::string id = PostJson(client, "/api/minidump", upload, status)["id"];
  ASSERT_EQ(status, 200);
  ASSERT_EQ(collector->WaitProcessed(id)["state"], "done");

  Page report = Get(client, "/reports/" + id);
  ASSERT_EQ(report.status, 200);
  EXPECT_EQ(report.type, "text/html; charset=utf-8");
  // A default-src 'none' policy blocks scripts even if escaping ever missed one.
  EXPECT_NE(report.policy.find("default-src 'none'"), std::string::npos) << "no script may run on a page";
  // Quotes are expected as &#39; and &quot;, and & as &amp;, in every client text.
  for (const char* part :
       {"Access violation: write to address 0x00000010", "report_demo_host.exe + 0x17ba", "kernel32.dll",
        "<details class=\"thread\">", "<span>eip</span>0x004017ba", "<span>esp</span>0x0063fe70",
        "2026-12-13 01:21:00.026", "importing inventory.db", "1742 of 5000 records read", "user@example.org",
        "C:\\ProgramData\\Inventory\\import.log", "&lt;script&gt;alert(&#39;product&#39;)&lt;/script&gt;Inventory",
        "&lt;/pre&gt;&lt;script&gt;alert(&quot;comment&quot;)&lt;/script&gt; it crashed &amp; closed",
        "C:\\&quot;&gt;&lt;img src=x onerror=alert(1)&gt;.log", ">import.log</a>",
        "<span class=\"state done\">done</span>"})
    EXPECT_TRUE(Has(report, part)) << part;
  ExpectNoClientMarkup(report, "report page");

  // The attachment links download the stored bytes.
  std::string link = "/api/reports/" + id + "/files/";
  size_t at = report.body.find(link);
  ASSERT_NE(at, std::string::npos);
  // The href runs from the link's start up to the next double quote, which ends the attribute.
  std::string href = report.body.substr(at, report.body.find('"', at) - at);
  auto file = client.Get(href);
  ASSERT_TRUE(file && file->status == 200) << href;

  Page groups = Get(client, "/");
  ASSERT_EQ(groups.status, 200);
  EXPECT_TRUE(Has(groups, "<code>report_demo_host.exe+0x17ba</code>"));
  EXPECT_TRUE(Has(groups, "href=\"/reports/" + id + "\""));
  // The group counts the one upload, and its version column lists 2.1.0.
  EXPECT_TRUE(Has(groups, "<td class=\"num\">1</td>"));
  EXPECT_TRUE(Has(groups, "<td class=\"wrap\">2.1.0</td>"));
  EXPECT_TRUE(Has(groups, "&lt;script&gt;alert(&#39;product&#39;)&lt;/script&gt;Inventory"))
      << "the product list of the filter";
  ExpectNoClientMarkup(groups, "groups page");
}

TEST_P(DashboardPages, ReportsInEveryStateAndWithSymbols) {
  std::string symbolized, pending, failed;
  {
    // Storage opens on the database and data folder the collector will use, and is released at the
    // end of the scope, before the collector starts.
    auto storage = OpenStorage(MakeSettings().database_url, data_dir());
    symbolized = SeedDone(*storage, "report_demo_host.exe!ImportRecords(Store&)", DaysAgo(0), "Inventory", "1.0.0",
                          SymbolizedDetails());
    // The workers would take a pending report at once: it is seeded with no collector running.
    pending = SeedUnfinished(*storage, "");
    failed = SeedUnfinished(*storage, "processor could not read the <dump>");
  }
  auto settings = MakeSettings();
  // With no workers, the seeded pending report stays pending while the pages are read.
  settings.process_workers = 0;
  auto collector = Start(settings);
  auto client = collector->Client();

  Page page = Get(client, "/reports/" + symbolized);
  ASSERT_EQ(page.status, 200);
  for (const char* part :
       {"Access violation: read from address 0x00000000", "ImportRecords(Store&amp;)", "demo/import.cpp:42",
        "line + 0x3", "demo/main.cpp:17", "kernel32.dll + 0x293e0", "Crashing thread (0)",
        "Thread 1 <span class=\"muted mono\">ntdll.dll!NtWaitForSingleObject", "NtWaitForSingleObject",
        "function + 0xc", "report_demo_host.exe <span class=\"muted\">(main)"})
    EXPECT_TRUE(Has(page, part)) << part;
  // The seeded details hold the crashing thread and thread 1; the crashing one is drawn open and
  // the other inside a details element.
  EXPECT_EQ(Occurrences(page.body, "<details class=\"thread\">"), 1u) << "only the other thread is folded";

  Page waiting = Get(client, "/reports/" + pending);
  EXPECT_EQ(waiting.status, 200);
  EXPECT_TRUE(Has(waiting, "<span class=\"state pending\">pending</span>"));
  Page broken = Get(client, "/reports/" + failed);
  EXPECT_TRUE(Has(broken, "<span class=\"state failed\">failed</span> processor could not read the &lt;dump&gt;"));
  int status = 0;
  // A report with only its JSON decoding and its kind and no dump, so its page must say so and
  // leave out the registers.
  std::string abort = PostJson(
      client, "/api/minidump",
      {{"report_json", R"({"report": {"kind": 4, "kindName": "user abort"}})", "r.json", ""}, {"kind", "4", "", ""}},
      status)["id"];
  Page without_dump = Get(client, "/reports/" + abort);
  EXPECT_TRUE(Has(without_dump, "No dump came with this report")) << without_dump.body;
  EXPECT_FALSE(Has(without_dump, "<h2>Registers</h2>"));
  // Reports outside every group are still found from the front page.
  Page front = Get(client, "/");
  // Two reports are waiting, the seeded pending one and the dumpless upload that the idle workers
  // never took, plus the one failed report.
  EXPECT_TRUE(Has(front, "<h2>Not in a group</h2><p>2 waiting to be processed, 1 failed.</p>"));
  EXPECT_TRUE(Has(front, "href=\"/reports/" + failed + "\""));
  EXPECT_TRUE(Has(front, "<td class=\"wrap\">processor could not read the &lt;dump&gt;</td>"));
  Page missing = Get(client, "/reports/" + std::string(32, '0'));
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(Has(missing, "No such report"));
}

TEST_P(DashboardPages, GroupsAreFilteredPagedAndChartedByDay) {
  {
    auto storage = OpenStorage(MakeSettings().database_url, data_dir());
    // "big": three reports, two of them two days ago; 51 more groups of one report.
    SeedDone(*storage, "big", DaysAgo(2), "Inventory", "1.0.0");
    SeedDone(*storage, "big", DaysAgo(2), "Inventory", "1.1.0");
    SeedDone(*storage, "big", DaysAgo(0), "Inventory", "1.1.0");
    for (int i = 0; i < 50; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "sig-%02d", i);
      SeedDone(*storage, name, DaysAgo(1));
    }
    SeedDone(*storage, "old", DaysAgo(40), "Ledger", "3.0.0");
  }
  auto collector = Start();
  auto client = collector->Client();
  // Counts group rows by their signature cell.
  auto rows = [](const Page& p) { return Occurrences(p.body, "<td class=\"signature wrap\">"); };

  Page first = Get(client, "/");
  ASSERT_EQ(first.status, 200);
  // There are 52 groups: big, sig-00 to sig-49, and old. The first 50 fit on page 1, which leaves
  // 2 for page 2.
  EXPECT_EQ(rows(first), 50u);
  EXPECT_TRUE(Has(first, "Groups 1&ndash;50 of 52 (page 1 of 2)"));
  // Groups are ordered by report count, so big, with 3 reports, comes before the one-report
  // groups.
  EXPECT_LT(first.body.find("<code>big</code>"), first.body.find("<code>sig-00</code>")) << "most frequent first";
  EXPECT_TRUE(Has(first, "<td class=\"wrap\">1.0.0, 1.1.0</td>"));
  EXPECT_TRUE(Has(first, "<a rel=\"next\" href=\"/?page=2\">"));
  EXPECT_FALSE(Has(first, "rel=\"prev\""));
  // Two days ago the busiest day of "big": a full bar; today half of it.
  EXPECT_TRUE(Has(first, "height=\"28\"><title>" + DaysAgo(2).substr(0, 10) + ": 2 reports</title>"));
  // 28 is the full bar height, so one report out of the busiest day's two gives 28 * 1 / 2 = 14.
  EXPECT_TRUE(Has(first, "height=\"14\"><title>" + DaysAgo(0).substr(0, 10) + ": 1 report</title>"));

  Page second = Get(client, "/?page=2");
  EXPECT_EQ(rows(second), 2u);
  // Page 2 shows the two groups left after the first 50, with sig-49 among them.
  EXPECT_TRUE(Has(second, "<code>sig-49</code>"));
  EXPECT_FALSE(Has(second, "<code>big</code>"));
  EXPECT_TRUE(Has(second, "<a rel=\"prev\" href=\"/\">"));

  struct Case {
    std::string query;
    size_t groups;
    const char* shown;  // a group that passes
  } cases[] = {
      {"/?product=Ledger", 1, "<code>old</code>"},
      {"/?version=1.1.0", 1, "<code>big</code>"},
      {"/?product=Inventory&version=1.0.0&page=2", 1, "<code>sig-49</code>"},
      {"/?from=" + DaysAgo(1).substr(0, 10), 50, "Groups 1&ndash;50 of 51"},
      {"/?to=" + DaysAgo(30).substr(0, 10), 1, "<code>old</code>"},
      {"/?from=" + DaysAgo(2).substr(0, 10) + "&to=" + DaysAgo(2).substr(0, 10), 1, "<code>big</code>"},
      {"/?product=Nothing", 0, "No processed reports match."},
      {"/?from=2026-02-30", 50, "is not a day (YYYY-MM-DD); the from limit is left out"},
      {"/?signature=big", 1, "<h2>Reports in this group</h2>"},
      {"/?product=Ledger&page=3", 0, "Page 3 is past the last group: <a href=\"/?product=Ledger\">"},
  };
  // from and to take the day part of DaysAgo's timestamps. A from limit of one day ago keeps big
  // and the 50 sig groups, 51 in all, but not old. An impossible day is dropped with a notice, and
  // a page past the end links back to the same filter.
  for (const auto& c : cases) {
    Page p = Get(client, c.query);
    EXPECT_EQ(p.status, 200) << c.query;
    EXPECT_EQ(rows(p), c.groups) << c.query;
    EXPECT_TRUE(Has(p, c.shown)) << c.query;
  }
  // Filtered to one day, "big" counts the reports of that day only.
  Page day = Get(client, "/?from=" + DaysAgo(2).substr(0, 10) + "&to=" + DaysAgo(2).substr(0, 10));
  EXPECT_TRUE(Has(day, "<td class=\"num\">2</td>"));
  Page group = Get(client, "/?signature=big");
  // The group page lists all three of big's reports, whose seeded ids share the 5eed prefix.
  EXPECT_EQ(Occurrences(group.body, "<tr><td class=\"mono\"><a href=\"/reports/5eed"), 3u);
}

TEST_P(DashboardPages, BrennicEventsPerClientNewestFirstAndMergedVirusCounts) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  // The first event names its client only inside the errList attachment, which holds two errors,
  // one with an escaped script in its info.
  PostJson(client, "/api/brennic",
           {{"type", "RunState", "", ""},
            {"param_HV_ErrorID", "0", "", ""},
            {"attachment",
             "<errList cid=\"C-1\"><err id=\"7\" info=\"disk full\" time=\"2026-12-13 1:2:9\"/>"
             "<err id=\"8\" info=\"&lt;script&gt;alert(1)&lt;/script&gt;\" time=\"2026-12-13 1:2:10\"/></errList>",
             "errlist.xml", "application/xml"}},
           status);
  ASSERT_EQ(status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // arrival times differ
  // The second event comes from client C-2 through form fields, with error 7.
  PostJson(client, "/api/brennic",
           {{"type", "RunState", "", ""},
            {"cid", "C-2", "", ""},
            {"param_HV_ErrorID", "7", "", ""},
            {"param_HV_Info", "disk full", "", ""}},
           status);
  // Each client reports W32.Alpha with num 2.
  for (const char* cid : {"C-1", "C-2"}) {
    PostJson(client, "/api/brennic",
             {{"type", "VirusInfo", "", ""},
              {"attachment",
               std::string("<virlist cid=\"") + cid + "\"><vir name=\"W32.Alpha\" md5=\"aa\" num=\"2\"/></virlist>",
               "virlist.xml", "application/xml"}},
             status);
    ASSERT_EQ(status, 200);
  }

  Page all = Get(client, "/brennic");
  ASSERT_EQ(all.status, 200);
  size_t c2 = all.body.find(">C-2</a>"), c1 = all.body.find(">C-1</a>");
  ASSERT_NE(c2, std::string::npos);
  EXPECT_LT(c2, c1) << "the client with the newest event first";
  // The attachment's times come back with two-digit fields, so 1:2:10 reads 01:02:10.
  EXPECT_LT(all.body.find("2026-12-13 01:02:10"), all.body.find("2026-12-13 01:02:09")) << "newest event first";
  EXPECT_TRUE(Has(all, "&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_FALSE(Has(all, "<script"));
  // The merged row shows 4, the sum of both clients' num of 2, and 2 for the two clients.
  EXPECT_TRUE(Has(all,
                  "<tr class=\"virus\"><td class=\"wrap\">W32.Alpha</td><td class=\"mono\">aa</td>"
                  "<td class=\"num\">4</td><td class=\"num\">2</td></tr>"));

  Page seven = Get(client, "/brennic?error=7");
  // error=7 keeps C-1's error 7 and C-2's event with ID 7, and drops error 8.
  EXPECT_EQ(Occurrences(seven.body, "<tr class=\"event\">"), 2u);
  EXPECT_FALSE(Has(seven, "01:02:10"));
  Page one = Get(client, "/brennic?client=C-1");
  // client=C-1 keeps only C-1's two errors.
  EXPECT_EQ(Occurrences(one.body, "<tr class=\"event\">"), 2u);
  EXPECT_FALSE(Has(one, ">C-2</a>"));
}

// A failing database shows as such, never as a page that looks empty.
TEST_P(DashboardPages, ADatabaseFailureIsA503Page) {
  auto collector = Start();
  auto client = collector->Client();
  std::string url = MakeSettings().database_url;
  // A separate connection to the same database drops the table the brennic page reads, so the
  // query fails under the running collector.
  auto db = postgres() ? OpenPostgres(url) : OpenSqlite(data_dir() + "/collector.sqlite");
  db->Run("DROP TABLE brennic_events");
  Page page = Get(client, "/brennic");
  EXPECT_EQ(page.status, 503);
  EXPECT_TRUE(Has(page, "<h1>Database unavailable</h1>"));
  EXPECT_EQ(page.type, "text/html; charset=utf-8");
}

COLLECTOR_ON_EACH_DATABASE(DashboardPages);

}  // namespace
}  // namespace collector::test
