// Virus counts through the real DLL in real processes: the flush requested by
// DealWithList, the "virustime" command under Wine's rundll32.exe, and the unload.
// What was sent is read back from the upload module's outbox.
#include <gtest/gtest.h>
#include <winsock2.h>

#include "outbox_reader.h"
#include "product_folder.h"
#include "virus_fixture.h"

namespace virus_testing {
namespace {

using testing_support::ChildResult;
using testing_support::FileExists;
using testing_support::ReadFileBytes;

// An installed product (Brennic.dll, the installation and upload modules) with the
// virus host beside them; the installation folder is the product folder.
class VirusSendTest : public ::testing::Test {
 protected:
  void SetUp() override { product_.PutAs(L"virus_host.exe", L"virus_host.exe"); }

  // Runs the host on the product's Brennic.dll; it must end normally.
  ChildResult RunHost(const std::wstring& steps) {
    ChildResult result = testing_support::RunChild(product_.Root() + L"\\virus_host.exe",
                                                   L"load " + product_.Root() + L"\\Brennic.dll " + steps, 30000,
                                                   product_.Root());
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(0u, result.exitCode) << result.output;
    return result;
  }
  ChildResult RunRundll32(const std::wstring& tail) {
    ChildResult result = product_.RunRundll(L"Run32Send " + tail);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    return result;
  }
  std::wstring VirusFile(const std::wstring& name) const { return product_.Root() + L"\\Data\\VrelVirus\\" + name; }
  void WriteStore(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    CreateDirectoryW((product_.Root() + L"\\Data\\VrelVirus").c_str(), nullptr);
    ASSERT_TRUE(testing_support::WriteFileBytes(VirusFile(name), bytes.data(), bytes.size()));
  }
  std::vector<DeliveredReport> Reports() const { return ReadOutbox(product_.Outbox()); }

  ProductFolder product_{ProductFolder::kInstallModule | ProductFolder::kUploadModule};
};

// The list a report carries, without its opening line (the identifier varies).
std::string ListBody(const std::string& list) {
  size_t first = list.find("\r\n");
  return first == std::string::npos ? list : list.substr(first + 2);
}

bool StartsWithOpeningElement(const std::string& list) {
  return list.compare(0, 14, "<virlist cid=\"") == 0 && list.find("\">\r\n") == 14 + 36;
}

TEST_F(VirusSendTest, DealWithListTwoZeroMovesTheStoreIntoTheListAndSendsNothing) {
  std::vector<uint8_t> store = Concat({StoreRecord("A", "", 1), StoreRecord("B", "d", 2), StoreRecord("C", "", 3)});
  WriteStore(L"virus_host.exe.data", store);
  RunHost(L"deal 2 0 waitfor " + VirusFile(L"virus_host.exe.xml") + L" </virlist>");

  std::string list = ReadText(VirusFile(L"virus_host.exe.xml"));
  EXPECT_TRUE(StartsWithOpeningElement(list)) << list;
  EXPECT_EQ(
      "<vir name=\"A\" md5=\"\" num=\"1\"/>\r\n"
      "<vir name=\"B\" md5=\"d\" num=\"2\"/>\r\n"
      "<vir name=\"C\" md5=\"\" num=\"3\"/>\r\n"
      "</virlist>\r\n",
      ListBody(list));
  // The store's counts moved into the list: the store went with them.
  EXPECT_FALSE(FileExists(VirusFile(L"virus_host.exe.data")));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(VirusSendTest, DealWithListTwoOneSendsTheListAndLeavesNoFile) {
  WriteStore(L"virus_host.exe.data", StoreRecord("A", "", 2));
  RunHost(L"report A C:\\a.exe reportmd5 B C:\\b.exe d deal 2 1 waitfor " + product_.Outbox() + L"\\report-* -");

  std::vector<DeliveredReport> reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("VirusInfo", reports[0].type);
  EXPECT_EQ((std::vector<std::string>{"SetReportType", "AttachFile", "Send 1"}), reports[0].calls);
  EXPECT_EQ(testing_support::Narrow(VirusFile(L"virus_host.exe.xml")), reports[0].attachmentPath);
  std::string list = AsText(reports[0].attachment);
  EXPECT_TRUE(StartsWithOpeningElement(list)) << list;
  EXPECT_EQ("<vir name=\"A\" md5=\"\" num=\"3\"/>\r\n<vir name=\"B\" md5=\"d\" num=\"1\"/>\r\n</virlist>\r\n",
            ListBody(list));
  EXPECT_FALSE(FileExists(VirusFile(L"virus_host.exe.xml")));
  EXPECT_FALSE(FileExists(VirusFile(L"virus_host.exe.data")));
}

TEST_F(VirusSendTest, DealWithListTwoOneOnAnEmptyTableSendsNothing) {
  RunHost(L"deal 2 1 sleep 1000");
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(FileExists(VirusFile(L"virus_host.exe.xml")));
  EXPECT_FALSE(FileExists(VirusFile(L"virus_host.exe.data")));
}

TEST_F(VirusSendTest, VirustimeMergesEveryProgramsStoreIntoOneReport) {
  WriteStore(L"a.exe.data", StoreRecord("A", "", 2));
  WriteStore(L"b.exe.data", Concat({StoreRecord("A", "", 3), StoreRecord("B", "d", 1)}));
  ChildResult result = RunRundll32(L"virustime");

  std::vector<DeliveredReport> reports = Reports();
  ASSERT_EQ(1u, reports.size()) << result.output;
  EXPECT_EQ("VirusInfo", reports[0].type);
  EXPECT_EQ(testing_support::Narrow(VirusFile(L"rundll32.exe.xml")), reports[0].attachmentPath);
  std::string list = AsText(reports[0].attachment);
  EXPECT_TRUE(StartsWithOpeningElement(list)) << list;
  EXPECT_EQ("<vir name=\"A\" md5=\"\" num=\"5\"/>\r\n<vir name=\"B\" md5=\"d\" num=\"1\"/>\r\n</virlist>\r\n",
            ListBody(list));
  EXPECT_FALSE(FileExists(VirusFile(L"a.exe.data")));
  EXPECT_FALSE(FileExists(VirusFile(L"b.exe.data")));
  EXPECT_FALSE(FileExists(VirusFile(L"rundll32.exe.data")));
  EXPECT_FALSE(FileExists(VirusFile(L"rundll32.exe.xml")));
}

// rundll32's own store is read at load and found again by the command: it must
// count once.
TEST_F(VirusSendTest, VirustimeCountsTheHostsOwnStoreOnce) {
  WriteStore(L"rundll32.exe.data", StoreRecord("A", "", 4));
  WriteStore(L"a.exe.data", StoreRecord("A", "", 2));
  RunRundll32(L"virustime");

  std::vector<DeliveredReport> reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("<vir name=\"A\" md5=\"\" num=\"6\"/>\r\n</virlist>\r\n", ListBody(AsText(reports[0].attachment)));
  EXPECT_FALSE(FileExists(VirusFile(L"rundll32.exe.data")));
  EXPECT_FALSE(FileExists(VirusFile(L"a.exe.data")));
}

// A store its program has open when virustime comes (reading it at load, adding to
// it at unload) is left for a later command: its counts are neither sent while they
// stay on disk nor lost; the other stores are sent as usual.
TEST_F(VirusSendTest, VirustimeLeavesAStoreItsProgramHoldsAndCountsEveryStoreOnce) {
  struct Holder {
    const char* what;
    DWORD access;
    DWORD share;
  } holders[] = {
      {"reading", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
      {"adding", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE},
  };
  for (const Holder& holder : holders) {
    SCOPED_TRACE(holder.what);
    WriteStore(L"a.exe.data", StoreRecord("A", "", 2));
    WriteStore(L"b.exe.data", StoreRecord("B", "d", 1));
    HANDLE held = CreateFileW(VirusFile(L"a.exe.data").c_str(), holder.access, holder.share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    RunRundll32(L"virustime");
    CloseHandle(held);

    std::vector<DeliveredReport> reports = Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("<vir name=\"B\" md5=\"d\" num=\"1\"/>\r\n</virlist>\r\n", ListBody(AsText(reports[0].attachment)));
    EXPECT_EQ((std::vector<Row>{{"A", "", 2}}), StoreRows(ReadFileBytes(VirusFile(L"a.exe.data"))));
    EXPECT_FALSE(FileExists(VirusFile(L"b.exe.data")));
    DeleteFileW(VirusFile(L"a.exe.data").c_str());
    testing_support::RemoveTree(product_.Outbox());
  }
}

TEST_F(VirusSendTest, VirustimeWithoutUploadModuleKeepsTheMergedCountsInItsOwnStore) {
  ASSERT_TRUE(DeleteFileW((product_.Root() + L"\\Upload.dll").c_str()));
  WriteStore(L"rundll32.exe.data", StoreRecord("C", "", 1));
  WriteStore(L"a.exe.data", StoreRecord("A", "", 2));
  WriteStore(L"b.exe.data", Concat({StoreRecord("A", "", 3), StoreRecord("B", "d", 1)}));
  RunRundll32(L"virustime");

  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(FileExists(VirusFile(L"a.exe.data")));
  EXPECT_FALSE(FileExists(VirusFile(L"b.exe.data")));
  EXPECT_FALSE(FileExists(VirusFile(L"rundll32.exe.xml")));
  EXPECT_EQ((std::vector<Row>{{"C", "", 1}, {"A", "", 5}, {"B", "d", 1}}),
            StoreRows(ReadFileBytes(VirusFile(L"rundll32.exe.data"))));
}

TEST_F(VirusSendTest, OtherCommandLinesLeaveTheStoresAlone) {
  WriteStore(L"a.exe.data", StoreRecord("A", "", 2));
  for (const wchar_t* tail : {L"VirusTime", L"nothing"}) RunRundll32(tail);
  EXPECT_TRUE(Reports().empty());
  EXPECT_TRUE(FileExists(VirusFile(L"a.exe.data")));
}

// A loopback collector: one that takes connections (into its backlog) and never
// answers, so that an upload to it waits until the module's own time limit, or one
// that answers every request with 200 and counts the requests.
class LoopbackCollector {
 public:
  explicit LoopbackCollector(bool answers) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (socket_ != INVALID_SOCKET && bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        listen(socket_, 8) == 0 && getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
    if (answers && port_ != 0) thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
  }
  ~LoopbackCollector() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);  // ends the serving thread's accept
    if (thread_ != nullptr) {
      WaitForSingleObject(thread_, 5000);
      CloseHandle(thread_);
    }
    if (started_) WSACleanup();
  }
  LoopbackCollector(const LoopbackCollector&) = delete;
  LoopbackCollector& operator=(const LoopbackCollector&) = delete;
  unsigned port() const { return port_; }
  long requests() const { return requests_; }

 private:
  static DWORD WINAPI Serve(void* parameter) {
    LoopbackCollector* self = static_cast<LoopbackCollector*>(parameter);
    for (;;) {
      SOCKET client = accept(self->socket_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return 0;
      if (ReadRequest(client)) {
        InterlockedIncrement(&self->requests_);
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        send(client, answer, static_cast<int>(sizeof(answer) - 1), 0);
      }
      closesocket(client);
    }
  }
  // Reads the head and as many body bytes as it announces.
  static bool ReadRequest(SOCKET client) {
    std::string request;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
      int got = recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) return false;
      request.append(buffer, static_cast<size_t>(got));
      if (headEnd == std::string::npos) {
        headEnd = request.find("\r\n\r\n");
        if (headEnd == std::string::npos) continue;
        size_t at = request.find("Content-Length:");
        if (at == std::string::npos) at = request.find("content-length:");
        if (at != std::string::npos && at < headEnd) length = std::stoul(request.substr(at + 15));
      }
      if (request.size() >= headEnd + 4 + length) return true;
    }
  }

  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  unsigned port_ = 0;
  HANDLE thread_ = nullptr;
  volatile LONG requests_ = 0;
};

// FreeLibrary while the worker's flush is inside the upload module's Send, which has
// queued the list in its outbox and is held there a moment longer (as by a slow disk
// or a busy machine). The unload holds the loader lock; Send asked for everything
// that needs it before queuing and delivers on a thread of its own, which it waits
// for only a second. So Send returns, and the list is sent once and deleted: with no
// collector address, with a collector that never answers, and with one that answers
// (the delivery thread posts once the unload has let the loader lock go). The unload
// returns within its bound (1 s, 2 s more for a Send).
TEST_F(VirusSendTest, FreeLibraryDuringASendSendsTheListOnce) {
  const std::string sent = "<vir name=\"A\" md5=\"\" num=\"2\"/>\r\n<vir name=\"B\" md5=\"\" num=\"1\"/>\r\n</virlist>\r\n";
  enum Collector { kNoAddress, kSilent, kAnswering };
  const struct {
    const char* name;
    Collector collector;
  } cases[] = {
      {"no collector address", kNoAddress},
      {"a collector that does not answer", kSilent},
      {"a collector that answers", kAnswering},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::RemoveTree(product_.Outbox());
    DeleteFileW((product_.Root() + L"\\Upload.ini").c_str());
    LoopbackCollector collector(c.collector == kAnswering);
    ASSERT_NE(0u, collector.port());
    if (c.collector != kNoAddress) {
      std::string ini = "[upload]\r\nurl=http://127.0.0.1:" + std::to_string(collector.port()) +
                        "/api/brennic\r\ntimeoutSeconds=3\r\n";
      ASSERT_TRUE(testing_support::WriteFileBytes(product_.Root() + L"\\Upload.ini", ini.data(), ini.size()));
    }

    SetEnvironmentVariableW(L"UPLOAD_PAUSE_AFTER_QUEUE_MS", L"500");
    // After the unload the host lives on a moment, as a host that unloads the library
    // usually does: the delivery thread then gets its turn.
    ChildResult result = RunHost(L"report A C:\\a.exe report B C:\\b.exe report A C:\\c.exe deal 2 1 waitfor " +
                                 product_.Outbox() + L"\\report-* - free sleep 1500");
    SetEnvironmentVariableW(L"UPLOAD_PAUSE_AFTER_QUEUE_MS", nullptr);
    long freeMs = HostPrintedNumber(result.output, "free");
    EXPECT_GE(freeMs, 0) << result.output;
    EXPECT_LT(freeMs, 5000) << result.output;
    std::vector<DeliveredReport> reports = Reports();
    ASSERT_EQ(1u, reports.size()) << result.output;
    EXPECT_EQ(sent, ListBody(AsText(reports[0].attachment)));
    EXPECT_FALSE(testing_support::FileExists(VirusFile(L"virus_host.exe.xml"))) << result.output;
    EXPECT_TRUE(StoreRows(ReadFileBytes(VirusFile(L"virus_host.exe.data"))).empty());
    EXPECT_EQ(c.collector == kAnswering ? 1 : 0, collector.requests());
    EXPECT_EQ(c.collector == kAnswering,
              testing_support::FileExists(product_.Outbox() + L"\\report-00001\\delivered.txt"));
  }
}

// An address in Upload.ini that does not parse sends nothing; the report waits in the
// outbox and says why.
TEST_F(VirusSendTest, AMalformedUploadAddressIsNamedBesideTheWaitingReport) {
  const std::string ini = "[upload]\r\nurl=http//127.0.0.1/api/brennic\r\n";
  ASSERT_TRUE(testing_support::WriteFileBytes(product_.Root() + L"\\Upload.ini", ini.data(), ini.size()));
  RunHost(L"report A C:\\a.exe deal 2 1 waitfor " + product_.Outbox() + L"\\report-00001\\state.txt malformed");
  ASSERT_EQ(1u, Reports().size());
  const std::string state = ReadText(product_.Outbox() + L"\\report-00001\\state.txt");
  EXPECT_NE(std::string::npos, state.find("the upload address \"http//127.0.0.1/api/brennic\" is malformed")) << state;
  EXPECT_FALSE(testing_support::FileExists(product_.Outbox() + L"\\report-00001\\delivered.txt"));
}

// Detections taken just before the host ends are still queued at unload. The worker
// is given a moment to start first: under Wine, a process that ends while a thread
// it has just created is still starting can itself end in the middle of the unload
// (seen in about 1 of 80 such exits under load), before any file is written.
TEST_F(VirusSendTest, HostExitKeepsDetectionsTakenJustBefore) {
  RunHost(L"report A C:\\a.exe sleep 100 report A C:\\b.exe reportmd5 A C:\\c.exe d");
  EXPECT_EQ((std::vector<Row>{{"A", "", 2}, {"A", "d", 1}}), StoreRows(ReadFileBytes(VirusFile(L"virus_host.exe.data"))));
}

// FreeLibrary runs the unload under the loader lock while the worker lives: the
// wait is bounded and the counts are saved.
TEST_F(VirusSendTest, FreeLibraryWithARunningWorkerSavesAndReturns) {
  ChildResult result = RunHost(L"report A C:\\a.exe sleep 100 report B C:\\b.exe free sleep 300");
  unsigned long ms = 99999;
  size_t at = result.output.find("free ");
  ASSERT_NE(std::string::npos, at) << result.output;
  ms = std::stoul(result.output.substr(at + 5));
  EXPECT_LT(ms, 1500u);
  EXPECT_EQ((std::vector<Row>{{"A", "", 1}, {"B", "", 1}}), StoreRows(ReadFileBytes(VirusFile(L"virus_host.exe.data"))));
}

}  // namespace
}  // namespace virus_testing
