#pragma once
// What the delivery tests share: a product folder with a crash host, the library
// and the user-interface program under Wine, the Wine profile's report folder, and
// a scripted loopback server for answers the collector does not give.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace collector::test {

// The report folder of the cross build's Wine prefix, as a Linux path.
std::string WineReportFolder();

// "Z:\tmp\x\file" for "/tmp/x/file".
std::string WindowsPath(const std::string& linux_path);

// pipeline_host.exe, Quorvel.dll and QuorvelClient.exe in a fresh folder with a
// QuorvelConfig.xml whose "delivery" element is `delivery` (no element when empty).
class CrashProduct {
 public:
  explicit CrashProduct(const std::string& delivery);
  const std::string& folder() const { return dir_.path(); }
  // Runs the host from a Windows parent with the steps; returns when it has ended
  // (the detached delivering instance may still run).
  void Run(const std::string& steps) const;

 private:
  TempDir dir_;
};

// The client's log in the report folder.
std::string ClientLog();
// Waits until the log holds at least `count` lines containing `text`.
bool WaitForLog(const std::string& text, int count, int seconds);
int CountInLog(const std::string& text);
// Entries in the report folder's pending / rejected folder (not "~" ones).
std::vector<std::string> Entries(const std::string& which);
// Removes pending, rejected and the log: each test starts from an empty queue.
void ClearDeliveryState();

// One request the scripted server saw.
struct SeenRequest {
  std::chrono::steady_clock::time_point at;
  std::string guid;
  int answered = 0;
};

// Answers POST /upload with the scripted statuses in turn (a status of 0 forwards
// the upload to `forward_port`'s /api/minidump and answers what it answers; a
// delay_ms holds the answer back that long, after forwarding). Past the script,
// every request is forwarded.
struct ScriptedAnswer {
  int status = 0;
  std::string retry_after;
  int delay_ms = 0;
  std::string body = "{\"error\": \"scripted\"}";
};

class ScriptedServer {
 public:
  ScriptedServer(std::vector<ScriptedAnswer> script, int forward_port);
  ~ScriptedServer();
  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  std::vector<SeenRequest> Seen();

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<ScriptedAnswer> script_;
  std::vector<SeenRequest> seen_;
  int forward_port_;
};

}  // namespace collector::test
