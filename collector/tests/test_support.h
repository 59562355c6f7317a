#pragma once

#include <string>

namespace collector::test {

// A fresh folder under /tmp, removed with everything in it at scope end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
std::string Fixture(const std::string& name);
std::string StackwalkPath();

// An executable shell script, for stand-ins of the stack walker.
std::string WriteScript(const std::string& dir, const std::string& name, const std::string& body);

}  // namespace collector::test
