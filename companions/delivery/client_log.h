#pragma once
// The user-interface program's log, "QuorvelClient.log" in the report folder: one
// line per thing done or refused, with the time (UTC) and the process id. Opened
// for each line, so several programs can write to it; past 1 MB it moves to
// "QuorvelClient.log.old" and starts again.
#include <string>

namespace delivery {

class ClientLog {
 public:
  explicit ClientLog(std::wstring path) : path_(std::move(path)) {}
  void Line(const std::wstring& text) const;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace delivery
