#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace collector {

// Everything an operator may tune; handlers and workers read limits from here only.
struct Settings {
  std::string listen_host = "127.0.0.1";
  int listen_port = 8080;
  std::string data_dir;
  std::string database_url;  // empty: SQLite file in data_dir
  std::string token;         // empty: submissions need no token
  std::size_t database_connections = 4;  // PostgreSQL only: SQLite has one writer

  std::size_t max_upload_bytes = 64u * 1024u * 1024u;
  std::chrono::seconds read_timeout{10};
  std::chrono::seconds write_timeout{10};
  std::chrono::seconds body_deadline{120};  // whole body, however it trickles
  std::size_t http_threads = 16;
  std::size_t listen_backlog = 1024;

  std::string stackwalk_path;
  std::string symbols_dir;  // empty: <data_dir>/symbols
  std::size_t process_workers = 2;
  std::chrono::seconds process_time_limit{30};
  std::size_t max_stackwalk_output = 16u * 1024u * 1024u;
  // A claim older than this is taken to belong to a collector that died mid-way.
  std::chrono::seconds claim_lease{120};
  std::chrono::milliseconds queue_poll{1000};

  std::size_t signature_frames = 3;
  // Half-written uploads older than this are removed at start.
  std::chrono::seconds stale_incoming{3600};
};

}  // namespace collector
