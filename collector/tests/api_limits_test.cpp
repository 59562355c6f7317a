/*
 * Sends the collector's intake malformed, oversized, slow and unauthorized requests, and checks
 * the status and JSON error it answers with. The helpers build multipart HTTP bytes by hand, so a
 * test can send a head that promises more body than follows. RawConnection carries those bytes and
 * StatusOf reads the code back. Each test also checks that a refused request stored no report, and
 * that the server still answers afterwards.
 */
#include <filesystem>
#include <thread>

#include "api_fixture.h"
#include "raw_connection.h"

namespace collector::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using ApiLimits = ApiTest;

// The hand-built parts and the Content-Type header that PostHead writes must use this same
// boundary value.
const char kBoundary[] = "XyZzY";

// Builds only the request head, ending in the blank line, and announces content_length as given
// whatever body follows, so a test can claim more than it writes.
std::string PostHead(const std::string& path, size_t content_length) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
         kBoundary + "\r\nContent-Length: " + std::to_string(content_length) + "\r\n\r\n";
}

// Opens the dump part with its part headers and blank line but no content and no closing boundary,
// so callers append bytes and decide whether the body ever ends.
std::string DumpPartStart() {
  return std::string("--") + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"upload_file_minidump\"; filename=\"a.dmp\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n";
}

// Reads the code after the 9-character prefix "HTTP/1.1 ", where atoi stops at the next space, so
// "HTTP/1.1 413 ..." gives 413. Any other start, such as an empty read from a closed connection,
// gives -1.
int StatusOf(const std::string& response) {
  return response.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(response.c_str() + 9) : -1;
}

TEST_P(ApiLimits, SubmissionsNeedTheToken) {
  Settings settings = MakeSettings();
  settings.token = "s3cret";
  auto collector = Start(settings);
  auto upload = CrashUpload("");
  struct Case {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"none", "/api/minidump", {}, 401},
      {"wrong query", "/api/minidump?token=s3cre", {}, 401},
      {"wrong bearer", "/api/minidump", {{"Authorization", "Bearer s3cret!"}}, 401},
      {"other scheme", "/api/minidump", {{"Authorization", "Basic s3cret"}}, 401},
      {"brennic without", "/api/brennic", {}, 401},
      {"query", "/api/minidump?token=s3cret", {}, 200},
      {"bearer", "/api/minidump", {{"Authorization", "Bearer s3cret"}}, 200},
  };
  for (const auto& c : cases) {
    auto client = collector->Client();
    auto res = client.Post(c.path, c.headers, upload);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    if (c.status != 200) {
      EXPECT_TRUE(json::parse(res->body)["error"].is_string()) << c.name;
    }
  }
  // Only the query and bearer cases pass, so exactly two reports are stored, and the brennic path
  // is refused like the others.
  EXPECT_EQ(collector->storage().CountReports(), 2);
}

TEST_P(ApiLimits, BodiesThatAreNotAReportAre400) {
  auto collector = Start();
  auto client = collector->Client();
  std::string multipart = std::string("multipart/form-data; boundary=") + kBoundary;
  struct Case {
    const char* name;
    std::string body, type;
  } cases[] = {
      {"not multipart", "{\"dump\": 1}", "application/json"},
      {"boundary never closed", DumpPartStart() + "MDMP", multipart},
      {"no part header", std::string("--") + kBoundary + "\r\nno header here\r\n--" + kBoundary + "--\r\n", multipart},
      {"no dump part",
       std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"product\"\r\n\r\nX\r\n--" +
           kBoundary + "--\r\n",
       multipart},
      {"empty dump", DumpPartStart() + "\r\n--" + kBoundary + "--\r\n", multipart},
  };
  for (const auto& c : cases) {
    auto res = client.Post("/api/minidump", c.body, c.type);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 400) << c.name << " " << res->body;
    // With exceptions off, parse returns a discarded value for a body that is not JSON, so the
    // check fails instead of throwing out of the loop.
    EXPECT_TRUE(json::parse(res->body, nullptr, false).contains("error")) << c.name << " " << res->body;
  }
  EXPECT_EQ(collector->storage().CountReports(), 0);
}

TEST_P(ApiLimits, UploadOverTheCapIs413BeforeItIsRead) {
  Settings settings = MakeSettings();
  settings.max_upload_bytes = 1024 * 1024;
  auto collector = Start(settings);
  {
    // Announces 100 MB and sends a few bytes: the answer comes without the rest.
    RawConnection raw(collector->port());
    // 100 * 1024 * 1024 is 104857600 bytes, a hundred times the 1 MB cap.
    ASSERT_TRUE(raw.Send(PostHead("/api/minidump", 100u * 1024 * 1024) + DumpPartStart() + "MDMP"));
    bool closed = false;
    std::string response = raw.ReadAll(3s, closed);
    EXPECT_EQ(StatusOf(response), 413) << response;
    EXPECT_NE(response.find("\"error\""), std::string::npos);
    EXPECT_TRUE(closed);
  }
  {
    // Chunked: no length up front, so the cap is counted as the body arrives.
    RawConnection raw(collector->port());
    std::string head = std::string("POST /api/minidump HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n") +
                       "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\n\r\n";
    std::string start = DumpPartStart();
    raw.Send(head);
    char size[32];
    // Chunk sizes are hex: %zx writes the part start's length, and each later chunk announces
    // 40000 hex, which is 262144 bytes and matches the 256 KiB buffer.
    std::snprintf(size, sizeof size, "%zx\r\n", start.size());
    raw.Send(size + start + "\r\n");
    std::string chunk(256 * 1024, 'd');
    // Six 256 KiB chunks are 1.5 MB of dump bytes, past the 1 MB cap, although no length was ever
    // announced.
    for (int i = 0; i < 6; ++i) raw.Send("40000\r\n" + chunk + "\r\n");
    bool closed = false;
    EXPECT_EQ(StatusOf(raw.ReadAll(3s, closed)), 413);
  }
  EXPECT_EQ(collector->storage().CountReports(), 0);
  EXPECT_EQ(collector->Client().Get("/healthz")->status, 200);
}

TEST_P(ApiLimits, ClientsThatStallOrTrickleAreCutOff) {
  Settings settings = MakeSettings();
  settings.read_timeout = 1s;
  settings.body_deadline = 2s;
  settings.http_threads = 2;
  auto collector = Start(settings);
  auto start = std::chrono::steady_clock::now();

  RawConnection stalled(collector->port());
  ASSERT_TRUE(stalled.Send(PostHead("/api/minidump", 10000) + DumpPartStart() + "MDMP"));
  // Holds one of the two request threads until the read time-out frees it.
  RawConnection trickle(collector->port());
  ASSERT_TRUE(trickle.Send(PostHead("/api/minidump", 10000) + DumpPartStart()));
  bool trickle_closed = false;
  std::string trickle_answer;
  // Each round sends one byte and reads for up to 300 ms. Every byte arrives well inside the 1 s
  // read time-out, so only the 2 s body deadline can end this connection with 408. The 40 rounds
  // leave about 12 s for that to happen.
  for (int i = 0; i < 40 && !trickle_closed; ++i) {
    trickle.Send("x");
    trickle_answer += trickle.ReadAll(300ms, trickle_closed);
  }
  EXPECT_TRUE(trickle_closed);
  EXPECT_EQ(StatusOf(trickle_answer), 408) << trickle_answer;

  bool stalled_closed = false;
  stalled.ReadAll(5s, stalled_closed);
  EXPECT_TRUE(stalled_closed);
  // Both cut-offs take a few seconds; a ten-second bound shows that neither connection hung until
  // the client gave up.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // Both request threads are free again.
  auto client = collector->Client();
  int status = 0;
  PostJson(client, "/api/minidump", CrashUpload("after-slow"), status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(collector->storage().CountReports(), 1);
}

TEST_P(ApiLimits, StorageFailureIs503AndLeavesNothingHalfWritten) {
  auto collector = Start();
  auto client = collector->Client();
  // The same failure as a full disk for the intake: its folder cannot be written.
  WriteFile(data_dir() + "/incoming", "not a folder");
  int status = 0;
  json answer = PostJson(client, "/api/minidump", CrashUpload("g-full"), status);
  EXPECT_EQ(status, 503);
  EXPECT_TRUE(answer["error"].is_string());
  EXPECT_EQ(collector->storage().CountReports(), 0);
  // Either no reports folder exists or it is empty, so the refused upload left no partial report
  // folder behind.
  EXPECT_FALSE(fs::exists(data_dir() + "/reports") && !fs::is_empty(data_dir() + "/reports"));

  // With the file gone, the intake can create its folder again. Resending the same guid must then
  // be stored, so the failed attempt recorded nothing that marks the guid as seen.
  fs::remove(data_dir() + "/incoming");
  std::string id = PostJson(client, "/api/minidump", CrashUpload("g-full"), status)["id"];
  EXPECT_EQ(status, 200) << "the resend after the failure is stored";
  EXPECT_EQ(collector->storage().CountReports(), 1);
}

COLLECTOR_ON_EACH_DATABASE(ApiLimits);

}  // namespace
}  // namespace collector::test
