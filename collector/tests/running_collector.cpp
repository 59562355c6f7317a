/*
 * Runs a whole collector inside the test process. TestSettings gives short limits and a
 * system-chosen port. RunningCollector starts the app, serves it on its own thread and waits until
 * /healthz answers; Stop or the destructor stops the app and joins that thread. The other helpers
 * build the standard crash upload from fixtures, post multipart forms and poll a report until
 * processing has finished.
 */
#include "running_collector.h"

#include <gtest/gtest.h>

#include "log_line.h"
#include "test_support.h"

namespace collector::test {

Settings TestSettings(const std::string& data_dir, const std::string& database_url) {
  Settings s;
  // Port 0 asks the system for a free port; port() reads back the one actually bound.
  s.listen_port = 0;
  s.data_dir = data_dir;
  s.database_url = database_url;
  s.stackwalk_path = StackwalkPath();
  s.read_timeout = std::chrono::seconds(2);
  s.process_time_limit = std::chrono::seconds(20);
  s.queue_poll = std::chrono::milliseconds(100);
  s.http_threads = 8;
  return s;
}

RunningCollector::RunningCollector(Settings settings) {
  SetLogging(false);
  app_ = std::make_unique<CollectorApp>(std::move(settings));
  std::string error;
  // A start failure throws, so no RunningCollector exists without a serving thread.
  if (!app_->Start(error)) throw std::runtime_error(error);
  serving_ = std::thread([this] { app_->Serve(); });
  // Requests before the accept loop runs would still queue on the bound socket;
  // waiting here keeps time-outs in tests meaningful.
  httplib::Client client("127.0.0.1", port());
  // Up to 200 tries 10 ms apart, about two seconds in all; if none answers, the constructor still
  // returns.
  for (int i = 0; i < 200 && !client.Get("/healthz"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

RunningCollector::~RunningCollector() { Stop(); }

void RunningCollector::Stop() {
  // serving_ is no longer joinable after a first Stop, so the destructor's call does nothing in
  // that case.
  if (!serving_.joinable()) return;
  app_->Stop();
  serving_.join();
}

httplib::Client RunningCollector::Client() const {
  httplib::Client client("127.0.0.1", port());
  client.set_read_timeout(std::chrono::seconds(30));
  return client;
}

nlohmann::json RunningCollector::WaitProcessed(const std::string& id, int seconds) {
  auto client = Client();
  nlohmann::json report;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    auto res = client.Get("/api/reports/" + id);
    if (res && res->status == 200) {
      report = nlohmann::json::parse(res->body);
      // Any state other than pending or processing counts as finished. If time runs out, the last
      // report seen is returned, or null JSON if none came.
      if (report["state"] != "pending" && report["state"] != "processing") return report;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return report;
}

httplib::MultipartFormDataItems CrashUpload(const std::string& guid, const std::string& version) {
  return {
      {"upload_file_minidump", Fixture("access_violation_write.dmp"), "MarluneApp312.dmp",
       "application/octet-stream"},
      {"report_json", Fixture("access_violation_write.json"), "MarluneApp312.json", "application/json"},
      {"product", "Inventory", "", ""},
      {"version", version, "", ""},
      {"guid", guid, "", ""},
      {"kind", "1", "", ""},
      {"comment", "it crashed while importing", "", ""},
      {"email", "user@example.org", "", ""},
  };
}

nlohmann::json PostJson(httplib::Client& client, const std::string& path,
                        const httplib::MultipartFormDataItems& items, int& status) {
  auto res = client.Post(path, items);
  // -1 marks a request that got no response at all.
  status = res ? res->status : -1;
  if (!res) return nullptr;
  // The non-throwing parse yields a discarded value instead of an exception when the body is not
  // JSON.
  return nlohmann::json::parse(res->body, nullptr, false);
}

}  // namespace collector::test
