// Consent "ask" end to end under Wine, with a private X display: a crash host
// crashes, the user-interface program hands the report to its delivering instance,
// which shows the crash dialog; crash_dialog_answerer.exe (from the cross build)
// answers it through its own controls as the user would, and the real collector on
// loopback receives what the user chose to send. Skipped without the cross build,
// Wine or Xvfb.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "running_collector.h"
#include "test_support.h"
#include "wine_delivery_support.h"
#include "wine_support.h"

namespace collector::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char kRunEnded[] = "delivery run ended";

// An Xvfb of this test's own (it picks a free display number), stopped at the end;
// it also goes when the test program dies, and after 300 s in any case. Wine
// programs on it lose their display when it stops, so no window outlives it.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      if (fds[0] != 3) close(fds[0]);
      dup2(fds[1], 3);
      execlp("timeout", "timeout", "300", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd ready = {fds[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // ":N", or empty when Xvfb did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Answered {
  int exit_code = -1;
  std::string printed;  // the answerer's lines
};

// Runs the product's crash host under the answerer, which answers the dialog
// ("send" or "decline") after typing `comment` and `email`; at most 150 s.
Answered CrashAndAnswer(const CrashProduct& product, const std::string& display, const std::string& answer,
                        const std::string& comment, const std::string& email) {
  std::string out = product.folder() + "/answerer.txt";
  int status = std::system(("cd " + product.folder() + " && DISPLAY=" + display + " timeout -k 5 150 wine " +
                            kCrossBin + "/crash_dialog_answerer.exe " + answer + " '" + comment + "' '" + email +
                            "' '" + WindowsPath(product.folder() + "/pipeline_host.exe") +
                            "' coinit init:0 crash </dev/null >" + out + " 2>/dev/null")
                               .c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out)};
}

// What follows `what ` on the answerer's line for it.
std::string Line(const Answered& answered, const std::string& what) {
  std::smatch m;
  return std::regex_search(answered.printed, m, std::regex("(^|\n)" + what + " ([^\r\n]*)")) ? m[2].str() : "";
}

// Every folder in pending, the ones still being staged ("~NAME") too.
std::vector<std::string> AllPending() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(WineReportFolder() + "/pending", ignored))
    names.push_back(entry.path().filename().string());
  return names;
}

class WineAskDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WineReady("crash_dialog_answerer.exe") || !WineReady("pipeline_host.exe"))
      GTEST_SKIP() << "no cross build or no Wine";
    if (display_.name().empty()) GTEST_SKIP() << "no Xvfb";
    ClearDeliveryState();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // The client's readable copies of the crash stay in the report folder: remove them.
    std::smatch m;
    std::string log = ClientLog();
    if (std::regex_search(log, m, std::regex("report (MarluneApp\\d+) staged")))
      for (const char* ext : {".qvrp", ".txt", ".json", ".dmp"})
        fs::remove(WineReportFolder() + "/" + m[1].str() + ext);
    ClearDeliveryState();
  }
  std::string Delivery(const RunningCollector& collector) const {
    return "    <uploadUrl>http://127.0.0.1:" + std::to_string(collector.port()) +
           "/api/minidump</uploadUrl>\n    <consent>ask</consent>\n    <timeoutSeconds>5</timeoutSeconds>\n"
           "    <retrySeconds>5</retrySeconds>\n";
  }
  PrivateDisplay display_;
  TempDir data_;
};

TEST_F(WineAskDelivery, SendReportDeliversTheCrashOnceWithTheUsersComment) {
  RunningCollector collector(TestSettings(data_.path(), ""));
  CrashProduct product(Delivery(collector));
  Answered answered = CrashAndAnswer(product, display_.name(), "send", "It crashed\\nwhile saving the file",
                                     "user@example.org");
  ASSERT_EQ(answered.exit_code, 0) << answered.printed << ClientLog();
  EXPECT_NE(Line(answered, "dialog").find("stopped working"), std::string::npos) << answered.printed;
  EXPECT_EQ(Line(answered, "client-ended"), "0") << answered.printed;
  ASSERT_TRUE(WaitForLog(kRunEnded, 1, 30)) << ClientLog();

  ASSERT_EQ(collector.storage().CountReports(), 1) << ClientLog();
  std::smatch said;
  std::string status = Line(answered, "status");
  // The dialog thanks the user once and shows the id the collector gave.
  ASSERT_TRUE(std::regex_match(status, said, std::regex("Thank you, the report was sent\\. Report id: ([0-9a-f]+)")))
      << answered.printed;
  json report = collector.WaitProcessed(said[1]);
  ASSERT_EQ(report["state"], "done") << report;
  EXPECT_EQ(report["comment"], "It crashed\r\nwhile saving the file");
  EXPECT_EQ(report["email"], "user@example.org");
  EXPECT_EQ(report["kind"], "1");
  EXPECT_EQ(report["has_dump"], true);

  std::map<std::string, json> parts;
  for (const auto& a : report["attachments"]) parts[a["part"]] = a;
  for (const char* part : {"upload_file_minidump", "report_file", "report_json"})
    EXPECT_EQ(parts.count(part), 1u) << part;
  auto client = collector.Client();
  std::string qvrp = client.Get(parts["report_file"]["link"].get<std::string>())->body;
  EXPECT_EQ(qvrp.substr(4, 4), std::string("\x01\x00\x01\x00", 4)) << "the report file, format version 0x00010001";
  json decoded = json::parse(client.Get(parts["report_json"]["link"].get<std::string>())->body);
  EXPECT_EQ(decoded["upload"]["guid"], report["guid"]);
  // The dump as the collector's stack walker read it names the exception the library
  // saw: its code, and the address the access violation touched.
  EXPECT_EQ(report["exception_code"], "0xC0000005");
  EXPECT_EQ(decoded["report"]["exceptionCode"], "0xC0000005");
  char touched[32];
  std::snprintf(touched, sizeof touched, "0x%08llx",
                std::stoull(decoded["report"]["exceptionInformation"][1].get<std::string>(), nullptr, 16));
  EXPECT_EQ(report["crash_address"], touched);

  EXPECT_TRUE(AllPending().empty()) << ClientLog();
}

TEST_F(WineAskDelivery, DontSendSendsNothingAndRemovesTheStagedReport) {
  RunningCollector collector(TestSettings(data_.path(), ""));
  CrashProduct product(Delivery(collector));
  Answered answered = CrashAndAnswer(product, display_.name(), "decline", "not to be sent", "user@example.org");
  ASSERT_EQ(answered.exit_code, 0) << answered.printed << ClientLog();
  EXPECT_NE(Line(answered, "dialog").find("stopped working"), std::string::npos) << answered.printed;
  EXPECT_EQ(Line(answered, "client-ended"), "0") << answered.printed;
  ASSERT_TRUE(WaitForLog(kRunEnded, 1, 30)) << ClientLog();

  EXPECT_EQ(CountInLog("the user chose not to send it"), 1) << ClientLog();
  EXPECT_EQ(collector.storage().CountReports(), 0);
  EXPECT_TRUE(AllPending().empty()) << "the staged folder is gone\n" << ClientLog();
}

// Where the dialog cannot be shown (the host runs on a desktop without a display),
// the user was asked nothing: nothing is sent, and the report is not thrown away as
// if declined; it stays staged.
TEST_F(WineAskDelivery, ADialogThatCannotBeShownSendsNothingAndKeepsTheStagedReport) {
  RunningCollector collector(TestSettings(data_.path(), ""));
  CrashProduct product(Delivery(collector));
  std::system(("cd " + product.folder() + " && env -u DISPLAY timeout -k 5 60 wine pipeline_host.exe coinit init:0 crash" +
               " </dev/null >/dev/null 2>&1")
                  .c_str());
  ASSERT_TRUE(WaitForLog("the crash dialog could not be shown", 1, 60)) << ClientLog();
  ASSERT_TRUE(WaitForLog(kRunEnded, 1, 30)) << ClientLog();

  EXPECT_EQ(CountInLog("the user chose not to send it"), 0) << ClientLog();
  EXPECT_EQ(collector.storage().CountReports(), 0);
  std::vector<std::string> pending = AllPending();
  ASSERT_EQ(pending.size(), 1u) << ClientLog();
  EXPECT_EQ(pending[0][0], '~') << "a staged folder: " << pending[0];
}

}  // namespace
}  // namespace collector::test
