#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "collector_app.h"
#include "settings.h"

namespace collector::test {

// A collector serving on a free loopback port in this process.
class RunningCollector {
 public:
  explicit RunningCollector(Settings settings);
  ~RunningCollector();

  int port() const { return app_->port(); }
  httplib::Client Client() const;
  Storage& storage() { return app_->storage(); }
  void Stop();

  // GET /api/reports/ID until processing has finished it, done or failed (or the wait ends).
  nlohmann::json WaitProcessed(const std::string& id, int seconds = 30);

 private:
  std::unique_ptr<CollectorApp> app_;
  std::thread serving_;
};

// Settings for a test collector: free port, short limits, the real stack walker.
Settings TestSettings(const std::string& data_dir, const std::string& database_url);

// A crash report upload as the user-interface program sends it.
httplib::MultipartFormDataItems CrashUpload(const std::string& guid, const std::string& version = "1.0.0");

nlohmann::json PostJson(httplib::Client& client, const std::string& path,
                        const httplib::MultipartFormDataItems& items, int& status);

}  // namespace collector::test
