/*
 * Builds one collector instance: the storage is opened first, and the processing pool, intakes,
 * views, HTTP API and symbol services are then built over that storage and the data directory.
 * Start configures and binds the HTTP server, widens the listen backlog, removes stale incoming
 * data and starts the workers; Serve then blocks until Stop, which stops the server before the
 * pool. The report intake and reprocessing wake the pool through callbacks that capture this.
 */
#include "collector_app.h"

#include <filesystem>

#include "durable_folder.h"
#include "listen_backlog.h"

namespace collector {

CollectorApp::CollectorApp(Settings settings) : settings_(std::move(settings)) {
  std::filesystem::create_directories(settings_.data_dir);
  // The symbols folder defaults to one inside the data directory.
  if (settings_.symbols_dir.empty()) settings_.symbols_dir = settings_.data_dir + "/symbols";
  storage_ = OpenStorage(settings_.database_url, settings_.data_dir, settings_.database_connections);
  ProcessorSettings processor{settings_.stackwalk_path, settings_.symbols_dir,
                              std::chrono::duration_cast<std::chrono::milliseconds>(settings_.process_time_limit),
                              settings_.max_stackwalk_output, settings_.signature_frames};
  pool_ = std::make_unique<ProcessingPool>(*storage_, settings_.data_dir, processor,
                                           PoolSettings{settings_.process_workers, settings_.claim_lease,
                                                        settings_.queue_poll});
  // pool_ is built just above, so the wake callback always finds it.
  reports_ = std::make_unique<ReportIntake>(*storage_, settings_.data_dir, [this] { pool_->Wake(); });
  brennic_ = std::make_unique<BrennicIntake>(*storage_, settings_.data_dir);
  views_ = std::make_unique<ReportViews>(*storage_, settings_.data_dir);
  api_ = std::make_unique<HttpApi>(settings_, *reports_, *brennic_, *views_);
  symbol_store_ = std::make_unique<SymbolStore>(settings_.symbols_dir);
  symbols_ = std::make_unique<SymbolIntake>(*symbol_store_);
  reprocessing_ = std::make_unique<Reprocessing>(*storage_, [this] { pool_->Wake(); });
  api_->ServeSymbols(*symbols_, *reprocessing_);
}

CollectorApp::~CollectorApp() { Stop(); }

bool CollectorApp::Start(std::string& error) {
  size_t threads = settings_.http_threads;
  // Requests are handled by a thread pool of http_threads threads.
  server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_.set_read_timeout(settings_.read_timeout);
  server_.set_write_timeout(settings_.write_timeout);
  server_.set_payload_max_length(settings_.max_upload_bytes);
  // One request per connection: an answer given before the body was read (401, 413,
  // 408) must end the connection, and the server offers no other way to say so.
  // Clients send one report per connection anyway.
  server_.set_keep_alive_max_count(1);
  api_->Register(server_);
  if (settings_.listen_port == 0) {
    // bind_to_any_port returns the chosen port, or a negative value when it fails.
    port_ = server_.bind_to_any_port(settings_.listen_host);
  } else if (server_.bind_to_port(settings_.listen_host, settings_.listen_port)) {
    port_ = settings_.listen_port;
  }
  // port_ stays 0 when bind_to_port fails.
  if (port_ <= 0) {
    error = "cannot listen on " + settings_.listen_host + ":" + std::to_string(settings_.listen_port);
    return false;
  }
  WidenListenBacklog(port_, static_cast<int>(settings_.listen_backlog));
  // Runs only after the socket is bound, so an instance that cannot listen touches no files.
  RemoveStaleIncoming(settings_.data_dir, settings_.stale_incoming);
  std::filesystem::create_directories(settings_.symbols_dir);
  pool_->Start();
  return true;
}

bool CollectorApp::Serve() { return server_.listen_after_bind(); }

void CollectorApp::Stop() {
  // The server is stopped first so that no new report arrives while the pool finishes.
  server_.stop();
  if (pool_) pool_->Stop();
}

}  // namespace collector
