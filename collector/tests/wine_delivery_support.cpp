/*
 * Helpers for the Wine delivery tests: locating the Quorvel report folder inside the Wine prefix,
 * building a product folder with its config, reading the client's log and waiting on it, and a
 * scripted HTTP server for uploads. ScriptedServer answers each upload with the script entry at
 * that request's arrival index, or forwards the upload to the collector when the entry's status is
 * 0, and records every request with the status it got.
 */
#include "wine_delivery_support.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "wine_support.h"

namespace collector::test {

namespace fs = std::filesystem;

std::string WineReportFolder() {
  // WINEPREFIX must be set, since its value is used without a check.
  const char* user = getpwuid(getuid())->pw_name;  // Wine names the profile after the account
  return std::string(getenv("WINEPREFIX")) + "/drive_c/users/" + user + "/AppData/Local/Marlune/Quorvel";
}

std::string WindowsPath(const std::string& linux_path) {
  // "/tmp/x" becomes "Z:\tmp\x".
  std::string path = "Z:" + linux_path;
  for (auto& c : path)
    if (c == '/') c = '\\';
  return path;
}

CrashProduct::CrashProduct(const std::string& delivery) {
  for (const char* file : {"pipeline_host.exe", "Quorvel.dll", "QuorvelClient.exe"})
    fs::copy_file(kCrossBin + "/" + file, dir_.path() + "/" + file);
  // The config enables the runtime without the UI launcher; the delivery text is placed verbatim
  // inside a delivery element, and that element is left out when the text is empty.
  WriteFile(dir_.path() + "/QuorvelConfig.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<quorvel>\n  <runtime>\n    <enabled>true</enabled>\n"
            "    <useUILauncher>false</useUILauncher>\n  </runtime>\n" +
                (delivery.empty() ? "" : "  <delivery>\n" + delivery + "\n  </delivery>\n") + "</quorvel>\n");
}

void CrashProduct::Run(const std::string& steps) const {
  RunQuietly("cd " + dir_.path() + " && wine cmd /c pipeline_host.exe " + steps);
}

std::string ClientLog() {
  std::ifstream in(WineReportFolder() + "/QuorvelClient.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int CountInLog(const std::string& text) {
  std::string log = ClientLog();
  int count = 0;
  // The search resumes one character past each hit, so overlapping hits count: "aa" in "aaa"
  // counts 2.
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// Rereads the whole log every 100 ms; returns false once the given seconds pass without count
// hits.
bool WaitForLog(const std::string& text, int count, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (CountInLog(text) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::vector<std::string> Entries(const std::string& which) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(WineReportFolder() + "/" + which, ignored))
    if (entry.is_directory() && entry.path().filename().string()[0] != '~')
      names.push_back(entry.path().filename().string());
  return names;
}

void ClearDeliveryState() {
  // The report folder is first created through Wine, so that it exists in the prefix; a failure is
  // ignored.
  RunQuietly("wine cmd /c mkdir '%LOCALAPPDATA%\\Marlune\\Quorvel'");
  std::error_code ignored;
  // The error_code overloads let missing folders or log pass without an exception.
  fs::remove_all(WineReportFolder() + "/pending", ignored);
  fs::remove_all(WineReportFolder() + "/rejected", ignored);
  fs::remove(WineReportFolder() + "/QuorvelClient.log", ignored);
}

ScriptedServer::ScriptedServer(std::vector<ScriptedAnswer> script, int forward_port)
    : script_(std::move(script)), forward_port_(forward_port) {
  server_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
    SeenRequest seen;
    seen.at = std::chrono::steady_clock::now();
    if (req.has_file("guid")) seen.guid = req.get_file_value("guid").content;
    ScriptedAnswer answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The n-th request takes the n-th script entry; requests past its end keep a
      // default-constructed ScriptedAnswer.
      if (seen_.size() < script_.size()) answer = script_[seen_.size()];
      seen_.push_back(seen);
    }
    if (answer.status == 0) {
      httplib::MultipartFormDataItems items;
      // Every multipart field of the upload is copied unchanged and posted to the collector's
      // /api/minidump; when the forward gets no response the client receives 502 with "{}".
      for (const auto& [name, file] : req.files) items.push_back({name, file.content, file.filename, file.content_type});
      httplib::Client collector("127.0.0.1", forward_port_);
      auto forwarded = collector.Post("/api/minidump", items);
      res.status = forwarded ? forwarded->status : 502;
      res.set_content(forwarded ? forwarded->body : "{}", "application/json");
    } else {
      res.status = answer.status;
      res.set_content(answer.body, "application/json");
      if (!answer.retry_after.empty()) res.set_header("Retry-After", answer.retry_after);
    }
    // The delay comes after the response is built but before the handler returns, so the client
    // waits for it.
    if (answer.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delay_ms));
    std::lock_guard<std::mutex> lock(mutex_);
    // The request's record is found by its arrival time to store the status it got; records with
    // the very same time stamp would all be marked.
    for (auto& s : seen_)
      if (s.at == seen.at) s.answered = res.status;
  });
  // The server binds a free loopback port first and listens on its own thread; the constructor
  // waits until it runs, so port_ is usable on return.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ScriptedServer::~ScriptedServer() {
  // stop must come before join, since listen_after_bind blocks until the server is stopped.
  server_.stop();
  thread_.join();
}

std::vector<SeenRequest> ScriptedServer::Seen() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy is returned under the lock, so callers can read it while handlers keep appending.
  return seen_;
}

}  // namespace collector::test
