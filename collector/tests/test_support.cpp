/*
 * File-system helpers for the tests: a temporary folder under /tmp removed with its contents at
 * scope end, whole-file binary reads and writes, fixture lookup under COLLECTOR_FIXTURES, and
 * executable shell scripts.
 */
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace collector::test {

TempDir::TempDir() {
  char pattern[] = "/tmp/collector-test-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern holds the created path afterwards.
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string Fixture(const std::string& name) { return ReadFile(std::string(COLLECTOR_FIXTURES) + "/" + name); }

std::string StackwalkPath() { return COLLECTOR_TEST_STACKWALK; }

std::string WriteScript(const std::string& dir, const std::string& name, const std::string& body) {
  std::string path = dir + "/" + name;
  // The shebang line is prepended and a newline appended; mode 0755 follows so the script can be
  // run directly.
  WriteFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

}  // namespace collector::test
