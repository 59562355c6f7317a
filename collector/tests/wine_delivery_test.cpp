// Report delivery end to end under Wine: a crash host crashes, the library starts
// the user-interface program, which writes the readable copies and hands the
// report to a detached instance of itself that sends it to a real collector on
// loopback (or to a scripted server for the answers a collector rarely gives).
// Skipped when the cross build is absent.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <regex>
#include <set>

#include "free_port.h"
#include "running_collector.h"
#include "test_support.h"
#include "wine_delivery_support.h"
#include "wine_support.h"

namespace collector::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The client logs this line once per finished delivery run, whether the run followed a crash or a
// later start; tests count it to know how many runs have ended.
const char kRunEnded[] = "delivery run ended";

std::string Lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Builds the inner XML of the delivery element with a 2 s time-out per attempt and retrySeconds
// set to retry_seconds; `more` is appended verbatim, such as an attachmentLimitKB or minidumpType
// element.
std::string Delivery(const std::string& url, const std::string& consent, int retry_seconds = 10,
                     const std::string& more = "") {
  return "    <uploadUrl>" + url + "</uploadUrl>\n    <consent>" + consent +
         "</consent>\n    <timeoutSeconds>2</timeoutSeconds>\n    <retrySeconds>" + std::to_string(retry_seconds) +
         "</retrySeconds>\n" + more;
}

std::string CollectorUrl(const RunningCollector& collector) {
  return "http://127.0.0.1:" + std::to_string(collector.port()) + "/api/minidump";
}

// Walks every match and keeps the last one, so after several runs it returns the id of the most
// recently logged report; it is empty when the log names none.
std::string LastReportId() {
  const std::string log = ClientLog();
  const std::regex said("report id ([0-9A-Za-z-]+)");
  std::string id;
  for (std::sregex_iterator it(log.begin(), log.end(), said), end; it != end; ++it) id = (*it)[1];
  return id;
}

// All tests share one Wine prefix and so one report folder and log. Clearing the folder in SetUp
// and TearDown is what lets the log counts and Entries results reflect only the current test.
class WineDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WineReady("pipeline_host.exe")) GTEST_SKIP() << "no cross build or no Wine";
    ClearDeliveryState();
  }
  // A skipped SetUp never cleared anything and Wine may be absent, so the state is left alone.
  void TearDown() override {
    if (!IsSkipped()) ClearDeliveryState();
  }
  // Data folder for the collector that each test starts.
  TempDir data_;
};

TEST_F(WineDelivery, AlwaysSendsTheCrashOnceWithItsDumpFilesAndAttachments) {
  RunningCollector collector(TestSettings(data_.path(), ""));
  // An attachmentLimitKB of 1 puts the 4096-byte big.bin over the limit, while the short text file
  // fits.
  CrashProduct product(Delivery(CollectorUrl(collector), "always", 10, "    <attachmentLimitKB>1</attachmentLimitKB>\n"));
  std::string attached = product.folder() + "/attached.txt", big = product.folder() + "/big.bin";
  WriteFile(attached, "the import log\r\nline 2\r\n");
  WriteFile(big, std::string(4096, 'x'));
  auto started = Clock::now();
  // There is one present attachment, one that is never written (gone.txt) and one over the limit.
  // The checks below expect exactly one entry each in missing and overLimit, and only attached.txt
  // sent as attachment_1.
  product.Run("coinit init:0 'addfile:" + WindowsPath(attached) + "' 'addfile:" +
              WindowsPath(product.folder() + "/gone.txt") + "' 'addfile:" + WindowsPath(big) + "' crash");
  auto host_ended = Clock::now();
  // Delivery happens in a detached instance after Run returns, so this polls every 20 ms for up to
  // 60 s from the start.
  while (collector.storage().CountReports() == 0 && Clock::now() - started < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto stored = Clock::now();
  // Waiting for the run to end before counting means that a duplicate send would already have
  // arrived and would make the count 2.
  ASSERT_TRUE(WaitForLog(kRunEnded, 1, 60)) << ClientLog();
  std::cout << "[figure] crash host start to report stored on the collector: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(stored - started).count()
            << " ms (host run incl. Wine start and client: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(host_ended - started).count() << " ms)\n";

  std::smatch upload;
  std::string log = ClientLog();
  if (std::regex_search(log, upload, std::regex("sent .*\\((\\d+ bytes), .* in (\\d+ ms)")))
    std::cout << "[figure] the upload itself: " << upload[1] << " in " << upload[2] << "\n";
  ASSERT_EQ(collector.storage().CountReports(), 1) << ClientLog();
  EXPECT_TRUE(Entries("pending").empty());
  std::string id = LastReportId();
  json report = collector.WaitProcessed(id);
  ASSERT_EQ(report["state"], "done") << report;
  EXPECT_EQ(report["kind"], "1");
  EXPECT_FALSE(report["guid"].get<std::string>().empty());
  EXPECT_FALSE(report["product"].get<std::string>().empty());

  std::map<std::string, json> parts;
  for (const auto& a : report["attachments"]) parts[a["part"]] = a;
  // Four parts: the minidump, the report file, its decoded JSON and the one attachment that fit.
  EXPECT_EQ(parts.size(), 4u) << report["attachments"];
  for (const char* part : {"upload_file_minidump", "report_file", "report_json", "attachment_1"})
    EXPECT_EQ(parts.count(part), 1u) << part;
  auto client = collector.Client();
  EXPECT_EQ(client.Get(parts["attachment_1"]["link"].get<std::string>())->body, ReadFile(attached));
  EXPECT_EQ(parts["attachment_1"]["name"], "attached.txt");
  std::string qvrp = client.Get(parts["report_file"]["link"].get<std::string>())->body;
  ASSERT_GE(qvrp.size(), 9600u);
  // The four bytes at offset 4 hold the version in little-endian order, so 0x00010001 reads as 01
  // 00 01 00.
  EXPECT_EQ(qvrp.substr(4, 4), std::string("\x01\x00\x01\x00", 4)) << "the report file, format version 0x00010001";

  json decoded = json::parse(client.Get(parts["report_json"]["link"].get<std::string>())->body);
  ASSERT_EQ(decoded["upload"]["missing"].size(), 1u) << decoded["upload"];
  EXPECT_NE(decoded["upload"]["missing"][0].get<std::string>().find("gone.txt"), std::string::npos);
  ASSERT_EQ(decoded["upload"]["overLimit"].size(), 1u) << decoded["upload"];
  EXPECT_EQ(decoded["upload"]["overLimit"][0]["size"], 4096);
  EXPECT_EQ(decoded["upload"]["guid"], report["guid"]);
  EXPECT_EQ(report["files"].size(), 3u) << "the report's own list, all three";

  // The dump names what the library saw at the crash.
  json seen = decoded["report"];
  auto hex = [](const json& v) { return std::stoull(v.get<std::string>(), nullptr, 16); };
  char expected_address[32];
  // exceptionInformation[1] holds the faulting address as hex text. It is reformatted to eight
  // zero-padded digits to match crash_address; for example "1c" becomes 0x0000001c.
  std::snprintf(expected_address, sizeof expected_address, "0x%08llx", hex(seen["exceptionInformation"][1]));
  EXPECT_EQ(report["exception_code"], "0xC0000005");
  EXPECT_EQ(report["crash_address"], expected_address);
  std::string module = seen["faultModulePath"].get<std::string>();
  // Only the file name after the last backslash of the fault module's path is compared,
  // case-folded on both sides.
  EXPECT_EQ(Lower(report["frames"][0]["module"]), Lower(module.substr(module.find_last_of('\\') + 1)));

  // What the program did before delivery it still does: the readable copies.
  std::string stem = WineReportFolder() + "/MarluneApp" + std::to_string(decoded["header"]["processId"].get<int>());
  for (const char* ext : {".txt", ".json", ".dmp"}) {
    EXPECT_TRUE(fs::exists(stem + ext)) << stem << ext;
    fs::remove(stem + ext);
  }
  fs::remove(stem + ".qvrp");
}

// Also: minidumpType chooses the dump the client writes, sent or not.
TEST_F(WineDelivery, NeverSendsNothingAndAFileWithoutTheElementSendsNothing) {
  RunningCollector collector(TestSettings(data_.path(), ""));
  CrashProduct never(Delivery(CollectorUrl(collector), "never", 10, "    <minidumpType>fullMemory</minidumpType>\n"));
  never.Run("coinit init:0 crash");
  // With consent "never", the client still runs and writes its copies; the stem is taken from the
  // line in which it reports the refusal.
  ASSERT_TRUE(WaitForLog("consent is \"never\"", 1, 30)) << ClientLog();
  std::smatch m;
  std::string log = ClientLog();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("report (MarluneApp\\d+): consent"))) << log;
  std::string stem = WineReportFolder() + "/" + m[1].str();
  // (Wine 8 writes data segments as a normal dump, about 15 KB: only full memory shows.)
  EXPECT_GT(fs::file_size(stem + ".dmp"), 4u * 1024 * 1024) << "a full-memory dump";
  for (const char* ext : {".txt", ".json", ".dmp", ".qvrp"}) fs::remove(stem + ext);
  // An empty delivery string gives a configuration with no delivery element at all.
  CrashProduct without("");
  without.Run("coinit init:0 crash");
  // Nothing signals the end of such a run, so a fixed 2 s wait comes before the checks.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(collector.storage().CountReports(), 0);
  EXPECT_TRUE(Entries("pending").empty());
  EXPECT_EQ(CountInLog("staged"), 0) << ClientLog();
}

// Down: every report waits in pending, however often the client tries. Up: the
// launcher's start sends them all, each once.
TEST_F(WineDelivery, ReportsMadeWhileTheServerIsDownArriveOnceAtTheNextStart) {
  int port = FreeLoopbackPort();
  // Nothing listens on the free port yet, so every attempt fails; 2 s of retry time keeps each
  // crash run short.
  CrashProduct product(Delivery("http://127.0.0.1:" + std::to_string(port) + "/api/minidump", "always", 2));
  fs::copy_file(kCrossBin + "/QuorvelLauncher.exe", product.folder() + "/QuorvelLauncher.exe");
  const int made = 2;
  for (int i = 0; i < made; ++i) {
    product.Run("coinit init:0 abort:down" + std::to_string(i));
    // The log accumulates across iterations, so the i-th crash waits for the (i + 1)-th run-end
    // line.
    ASSERT_TRUE(WaitForLog(kRunEnded, i + 1, 60)) << ClientLog();
  }
  ASSERT_EQ(Entries("pending").size(), static_cast<size_t>(made)) << ClientLog();
  EXPECT_GE(CountInLog("could not be made"), made) << ClientLog();

  Settings settings = TestSettings(data_.path(), "");
  // The collector listens on the very port the queued reports were addressed to.
  settings.listen_port = port;
  RunningCollector collector(settings);
  RunQuietly("cd " + product.folder() + " && wine QuorvelLauncher.exe --stay=1000");
  // The launcher's start adds one run, so made + 1 run-end lines are expected in all.
  ASSERT_TRUE(WaitForLog(kRunEnded, made + 1, 60)) << ClientLog();
  long long survived = collector.storage().CountReports();
  std::cout << "[figure] reports made while the server was down: " << made << ", stored once it was up: " << survived
            << "\n";
  EXPECT_EQ(survived, made);
  EXPECT_TRUE(Entries("pending").empty()) << ClientLog();

  // Nothing is left to send twice.
  RunQuietly("cd " + product.folder() + " && wine QuorvelLauncher.exe --stay=500");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(collector.storage().CountReports(), made);
}

// One scripted exchange, together with what the server, the collector and the queue must hold
// afterwards.
struct AnswerCase {
  const char* name;
  std::vector<ScriptedAnswer> script;
  size_t requests;          // how many the server sees in all
  long long stored;         // reports on the collector
  size_t rejected;          // entries in the rejected folder
  int min_gap_ms;           // between the first and the second request
};

// Makes gtest print a case by its name rather than by its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class WineDeliveryAnswers : public WineDelivery, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(WineDeliveryAnswers, KeepRetryOrRejectAsTheAnswerSays) {
  const AnswerCase& c = GetParam();
  RunningCollector collector(TestSettings(data_.path(), ""));
  // Status-0 answers, and any request past the script, are forwarded to the collector's own port.
  ScriptedServer server(c.script, collector.port());
  CrashProduct product(Delivery(server.Url(), "always", 15));
  product.Run("coinit init:0 abort:scripted");
  ASSERT_TRUE(WaitForLog(kRunEnded, 1, 60)) << ClientLog();
  // A rejected report is never tried again, not even by the next start.
  RunQuietly("cd " + product.folder() + " && wine QuorvelClient.exe --send-pending");
  ASSERT_TRUE(WaitForLog(kRunEnded, 2, 60)) << ClientLog();

  std::vector<SeenRequest> seen = server.Seen();
  ASSERT_EQ(seen.size(), c.requests) << ClientLog();
  EXPECT_EQ(collector.storage().CountReports(), c.stored) << ClientLog();
  EXPECT_EQ(Entries("rejected").size(), c.rejected) << ClientLog();
  EXPECT_TRUE(Entries("pending").empty()) << ClientLog();
  std::set<std::string> guids;
  for (const auto& s : seen) guids.insert(s.guid);
  EXPECT_EQ(guids.size(), 1u) << "every attempt carries the report's one guid";
  if (seen.size() >= 2) {
    // This is the pause before the retry: 900 ms after a plain 500 and 2900 ms against a
    // Retry-After of 3 s, leaving 100 ms of slack for timer jitter.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(seen[1].at - seen[0].at).count(), c.min_gap_ms);
  }
  if (c.rejected == 1) {
    std::string rejected = WineReportFolder() + "/rejected/" + Entries("rejected")[0];
    EXPECT_NE(ReadFile(rejected + "/answer.txt").find("HTTP 400"), std::string::npos);
    EXPECT_NE(ReadFile(rejected + "/answer.txt").find("no such product"), std::string::npos);
    EXPECT_NE(ClientLog().find("no such product"), std::string::npos) << "the server's words in the log";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WineDeliveryAnswers,
    ::testing::Values(
        AnswerCase{"Status500Then200", {{500, "", 0}}, 2, 1, 0, 900},
        AnswerCase{"Status429WithRetryAfter", {{429, "3", 0}}, 2, 1, 0, 2900},
        AnswerCase{"Status400IsRejectedNotRetried", {{400, "", 0, "{\"error\": \"no such product\"}"}}, 1, 0, 1, 0},
        // Stored by the collector, but the answer comes after the client's time-out:
        // the resend carries the same guid and the collector keeps one report.
        AnswerCase{"AcknowledgementLost", {{0, "", 4000}}, 2, 1, 0, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// A Retry-After longer than the run's retry time is written down with the report:
// the next start does not ask the server before it.
TEST_F(WineDelivery, ARetryAfterBeyondThisRunHoldsOffTheNextStartToo) {
  RunningCollector collector(TestSettings(data_.path(), ""));
  // The 60 s Retry-After is far beyond the product's 2 s of retry time, so the first run gives up
  // while the hold-off is still running.
  ScriptedServer server({{429, "60", 0}}, collector.port());
  CrashProduct product(Delivery(server.Url(), "always", 2));
  product.Run("coinit init:0 abort:busy");
  ASSERT_TRUE(WaitForLog(kRunEnded, 1, 60)) << ClientLog();
  // With this product's 2 s of retry time: the run ends before the 60 s are over.
  RunQuietly("cd " + product.folder() + " && wine QuorvelClient.exe '--send-pending=" +
             WindowsPath(product.folder() + "/QuorvelConfig.xml") + "'");
  ASSERT_TRUE(WaitForLog(kRunEnded, 2, 60)) << ClientLog();
  // The second start reads the recorded hold-off and does not ask, so the server sees only the
  // first request.
  EXPECT_EQ(server.Seen().size(), 1u) << ClientLog();
  ASSERT_EQ(Entries("pending").size(), 1u);
  EXPECT_NE(ReadFile(WineReportFolder() + "/pending/" + Entries("pending")[0] + "/state.txt").find("retry after 60 s"),
            std::string::npos);
}

TEST_F(WineDelivery, AMalformedAddressIsLoggedAndTheReportKept) {
  // The address lacks the colon after "http" and contains a space.
  CrashProduct product(Delivery("http//collector example/upload", "always", 2));
  product.Run("coinit init:0 abort:malformed");
  ASSERT_TRUE(WaitForLog(kRunEnded, 1, 60)) << ClientLog();
  EXPECT_NE(ClientLog().find("upload address \"http//collector example/upload\" is malformed: the address must "
                             "start with http:// or https://"),
            std::string::npos)
      << ClientLog();
  // No answer ever came, so the report stays pending rather than being rejected.
  EXPECT_EQ(Entries("pending").size(), 1u);
}

// The upload module's outbox is its queue: a report waits there while the collector
// is down and goes with the next Send once it is up; each is posted once.
TEST_F(WineDelivery, UploadModuleDeliversItsOutboxOnceAndKeepsItWhileDown) {
  if (!WineReady("brennic_host.exe")) GTEST_SKIP() << "no cross build or no Wine";
  TempDir product;
  for (const char* file : {"brennic_host.exe", "Brennic.dll", "VrelInstall.dll", "Upload.dll", "HvReport.exe"})
    fs::copy_file(kCrossBin + "/" + file, product.path() + "/" + file);
  fs::create_directories(product.path() + "/Data");
  int port = FreeLoopbackPort();
  // The INI points at a free port where nothing listens yet, so the first report cannot be
  // delivered.
  WriteFile(product.path() + "/Upload.ini",
            "[upload]\r\nurl=http://127.0.0.1:" + std::to_string(port) + "/api/brennic\r\ntimeoutSeconds=2\r\n");
  std::string in = "cd " + product.path() + " && ";
  // An outbox entry counts as sent once it holds delivered.txt.
  auto delivered = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(product.path() + "/Outbox"))
      count += fs::exists(entry.path() / "delivered.txt");
    return count;
  };

  // The first report is written to the outbox while the collector is down.
  RunQuietly(in + "wine cmd /c brennic_host.exe load 'error:1:E2001:while down'");
  ASSERT_TRUE(fs::exists(product.path() + "/Outbox/report-00001/upload.txt"));
  EXPECT_EQ(delivered(), 0);

  Settings settings = TestSettings(data_.path(), "");
  settings.listen_port = port;
  RunningCollector collector(settings);
  RunQuietly(in + "wine cmd /c brennic_host.exe load 'error:1:E2002:once up'");
  // The second load's Send also takes the waiting E2001 along with E2002, which gives two marked
  // entries.
  EXPECT_EQ(delivered(), 2);
  RunQuietly(in + "wine cmd /c brennic_host.exe load 'error:1:E2003:later'");
  EXPECT_EQ(delivered(), 3);

  // A GET on the same path lists what the collector kept; each error id must appear exactly once,
  // which proves that nothing was posted twice.
  json kept = json::parse(collector.Client().Get("/api/brennic")->body);
  std::map<std::string, int> events;
  for (const auto& e : kept["events"]) events[e["error_id"]]++;
  EXPECT_EQ(events, (std::map<std::string, int>{{"E2001", 1}, {"E2002", 1}, {"E2003", 1}})) << kept;
}

}  // namespace
}  // namespace collector::test
