/*
 * Runs the /api/brennic endpoint on each database. Tests post multipart reports, error events and
 * virus lists, then read the JSON totals back, either overall or filtered by client.
 */
#include "api_fixture.h"

namespace collector::test {
namespace {

using nlohmann::json;
using ApiBrennic = ApiTest;

// The client id sits on the list's root element, and entries are inserted as raw XML lines.
httplib::MultipartFormDataItems VirusReport(const std::string& cid, const std::string& entries) {
  return {{"type", "VirusInfo", "", ""},
          {"attachment", "<virlist cid=\"" + cid + "\">\r\n" + entries + "</virlist>\r\n", "virlist.xml",
           "application/xml"}};
}

// The first post carries cid as a field, while the second carries it only on the errList root.
// Three events are expected in total, so the second post's ErrorID 0 adds none and its two list
// entries are kept, with &amp; decoded.
TEST_P(ApiBrennic, ErrorEventsAreKeptPerClient) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  // An event sent at once, then an error list, as the library's two sending paths do.
  PostJson(client, "/api/brennic",
           {{"type", "RunState", "", ""}, {"cid", "C-1", "", ""}, {"param_HV_ErrorID", "1001", "", ""},
            {"param_HV_Info", "scan engine stopped", "", ""}},
           status);
  ASSERT_EQ(status, 200);
  PostJson(client, "/api/brennic",
           {{"type", "RunState", "", ""},
            {"param_HV_ErrorID", "0", "", ""},
            {"attachment",
             "<errList cid=\"C-2\" >\r\n<err id=\"7\" info=\"update &amp; retry\" time=\"2026-12-13 1:2:3\"/>\r\n"
             "<err id=\"8\" info=\"quota\" time=\"2026-12-13 1:2:4\"/>\r\n</errList>\r\n",
             "errlist.xml", "application/xml"}},
           status);
  ASSERT_EQ(status, 200);

  json all = json::parse(client.Get("/api/brennic")->body);
  ASSERT_EQ(all["events"].size(), 3u) << all;
  EXPECT_EQ(all["events"][0]["client_id"], "C-1");
  EXPECT_EQ(all["events"][0]["error_id"], "1001");
  EXPECT_EQ(all["events"][0]["info"], "scan engine stopped");
  json second = json::parse(client.Get("/api/brennic?client=C-2")->body);
  ASSERT_EQ(second["events"].size(), 2u);
  EXPECT_EQ(second["events"][0]["info"], "update & retry");
  EXPECT_EQ(second["events"][1]["time"], "2026-12-13 1:2:4");
}

// Alpha/aa gets 2 + 2 from C-1 and 2 from C-2, making 6; Alpha/cc is 1 and Beta 5. The merged list
// is ordered by name and then digest. For C-1, Alpha/aa sums to 4 ahead of Beta's 5.
TEST_P(ApiBrennic, VirusCountsMergeByNameAndDigest) {
  auto collector = Start();
  auto client = collector->Client();
  int status = 0;
  const char a[] = "<vir name=\"W32.Alpha\" md5=\"aa\" num=\"2\"/>\r\n";
  const char b[] = "<vir name=\"W32.Beta\" md5=\"bb\" num=\"5\"/>\r\n";
  const char a_other_digest[] = "<vir name=\"W32.Alpha\" md5=\"cc\" num=\"1\"/>\r\n";
  for (const auto& items : {VirusReport("C-1", std::string(a) + b), VirusReport("C-1", a),
                            VirusReport("C-2", std::string(a) + a_other_digest)}) {
    PostJson(client, "/api/brennic", items, status);
    ASSERT_EQ(status, 200);
  }
  json all = json::parse(client.Get("/api/brennic")->body);
  json expected_merged = json::array({{{"name", "W32.Alpha"}, {"md5", "aa"}, {"count", 6}},
                                      {{"name", "W32.Alpha"}, {"md5", "cc"}, {"count", 1}},
                                      {{"name", "W32.Beta"}, {"md5", "bb"}, {"count", 5}}});
  EXPECT_EQ(all["viruses"], expected_merged);
  json one = json::parse(client.Get("/api/brennic?client=C-1")->body);
  ASSERT_EQ(one["client_viruses"].size(), 2u);
  EXPECT_EQ(one["client_viruses"][0]["count"], 4);
}

// A second post with the same guid must return the first id and leave the count at 2 rather than
// 4.
TEST_P(ApiBrennic, AResentReportCountsOnce) {
  auto collector = Start();
  auto client = collector->Client();
  auto report = VirusReport("C-1", "<vir name=\"W32.Alpha\" md5=\"aa\" num=\"2\"/>");
  report.push_back({"guid", "outbox-17", "", ""});
  int status = 0;
  std::string first = PostJson(client, "/api/brennic", report, status)["id"];
  std::string again = PostJson(client, "/api/brennic", report, status)["id"];
  EXPECT_EQ(status, 200);
  EXPECT_EQ(first, again);
  EXPECT_EQ(json::parse(client.Get("/api/brennic")->body)["viruses"][0]["count"], 2);
}

// Each case must be refused with an error body. The final check shows that no part of a refused
// report, including a list with an unreadable count, is stored.
TEST_P(ApiBrennic, ReportsThatCannotBeReadAre400) {
  auto collector = Start();
  auto client = collector->Client();
  struct Case {
    const char* name;
    httplib::MultipartFormDataItems items;
  } cases[] = {
      {"no type", {{"param_HV_ErrorID", "1", "", ""}}},
      {"virus report without list", {{"type", "VirusInfo", "", ""}}},
      {"virus list that is no list", {{"type", "VirusInfo", "", ""}, {"attachment", "PK\x03\x04", "a.zip", "x/y"}}},
      {"virus entry without count", VirusReport("C", "<vir name=\"X\" md5=\"1\" num=\"many\"/>")},
  };
  for (const auto& c : cases) {
    int status = 0;
    json answer = PostJson(client, "/api/brennic", c.items, status);
    EXPECT_EQ(status, 400) << c.name;
    EXPECT_TRUE(answer.contains("error")) << c.name;
  }
  EXPECT_TRUE(json::parse(client.Get("/api/brennic")->body)["viruses"].empty());
}

// Each test runs once with SQLite and once with PostgreSQL.
COLLECTOR_ON_EACH_DATABASE(ApiBrennic);

}  // namespace
}  // namespace collector::test
