#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "sql_connection.h"

namespace collector {

// A fixed set of connections; each caller holds one for the length of a lease, so
// statements of one transaction go over one connection and callers on different
// connections run side by side.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::vector<std::unique_ptr<SqlConnection>> connections);

  class Lease {
   public:
    Lease(ConnectionPool& pool, SqlConnection* connection) : pool_(pool), connection_(connection) {}
    ~Lease() { pool_.Return(connection_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqlConnection* operator->() const { return connection_; }

   private:
    ConnectionPool& pool_;
    SqlConnection* connection_;
  };

  // Waits until a connection is free.
  Lease Acquire();

 private:
  void Return(SqlConnection* connection);

  std::vector<std::unique_ptr<SqlConnection>> connections_;
  std::vector<SqlConnection*> free_;
  std::mutex mutex_;
  std::condition_variable returned_;
};

}  // namespace collector
