/*
 * Lends out a fixed set of owned connections. free_ lists the idle ones, Acquire blocks on
 * returned_ until one is idle and wraps it in a Lease, and the Lease's destructor hands it back
 * through Return, which wakes one waiter.
 */
#include "connection_pool.h"

namespace collector {

ConnectionPool::ConnectionPool(std::vector<std::unique_ptr<SqlConnection>> connections)
    : connections_(std::move(connections)) {
  for (auto& c : connections_) free_.push_back(c.get());
}

ConnectionPool::Lease ConnectionPool::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  returned_.wait(lock, [this] { return !free_.empty(); });
  SqlConnection* connection = free_.back();
  free_.pop_back();
  return Lease(*this, connection);
}

void ConnectionPool::Return(SqlConnection* connection) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(connection);
  }
  returned_.notify_one();
}

}  // namespace collector
