#pragma once

#include <chrono>
#include <string>

namespace collector::test {

// A plain TCP connection to the collector, for requests no HTTP client would send:
// bodies that stall, trickle or are larger than they say.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  bool Send(const std::string& bytes);
  // Reads until the server closes the connection or the wait ends; `closed` says which.
  std::string ReadAll(std::chrono::milliseconds wait, bool& closed);

 private:
  int fd_ = -1;
};

}  // namespace collector::test
