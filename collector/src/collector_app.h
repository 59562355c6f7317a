#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "brennic_intake.h"
#include "http_api.h"
#include "processing_pool.h"
#include "report_intake.h"
#include "report_views.h"
#include "reprocess.h"
#include "symbol_intake.h"
#include "symbol_store.h"
#include "settings.h"
#include "storage.h"

namespace collector {

// One collector instance: storage, services, HTTP server and processing workers.
class CollectorApp {
 public:
  // Opens the database; throws StorageError when it cannot.
  explicit CollectorApp(Settings settings);
  ~CollectorApp();

  // Binds the listening socket (port 0 picks a free one) and starts the workers.
  bool Start(std::string& error);
  int port() const { return port_; }
  // Serves until Stop; returns false when the server failed.
  bool Serve();
  // Ends serving (requests in progress finish), then the workers finish their reports.
  void Stop();

  Storage& storage() { return *storage_; }

 private:
  Settings settings_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<ProcessingPool> pool_;
  std::unique_ptr<ReportIntake> reports_;
  std::unique_ptr<BrennicIntake> brennic_;
  std::unique_ptr<ReportViews> views_;
  std::unique_ptr<SymbolStore> symbol_store_;
  std::unique_ptr<SymbolIntake> symbols_;
  std::unique_ptr<Reprocessing> reprocessing_;
  std::unique_ptr<HttpApi> api_;
  httplib::Server server_;
  int port_ = 0;
};

}  // namespace collector
