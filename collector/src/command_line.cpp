#include "command_line.h"

#include <cstdlib>
#include <string_view>

namespace collector {
namespace {

bool ParseHostPort(const std::string& text, Settings& settings) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  char* end = nullptr;
  long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535) return false;
  settings.listen_host = text.substr(0, colon);
  settings.listen_port = static_cast<int>(port);
  return true;
}

bool ParseCount(const std::string& text, unsigned long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, 10);
  return *end == '\0';
}

}  // namespace

std::string Usage() {
  return "usage: quorvel-collector --listen HOST:PORT --data DIR [--database URL] [--token TOKEN]\n"
         "       [--max-upload-mb N] [--workers N] [--process-seconds N] [--read-timeout N]\n"
         "       [--stackwalk PATH] [--symbols DIR]\n";
}

bool ParseCommandLine(int argc, char** argv, Settings& settings, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    if (i + 1 >= argc) {
      error = "missing value for " + std::string(name);
      return false;
    }
    std::string value = argv[++i];
    unsigned long long n = 0;
    if (name == "--listen") {
      if (!ParseHostPort(value, settings)) {
        error = "--listen wants HOST:PORT";
        return false;
      }
    } else if (name == "--data") {
      settings.data_dir = value;
    } else if (name == "--database") {
      settings.database_url = value;
    } else if (name == "--token") {
      settings.token = value;
    } else if (name == "--stackwalk") {
      settings.stackwalk_path = value;
    } else if (name == "--symbols") {
      settings.symbols_dir = value;
    } else if (name == "--max-upload-mb" && ParseCount(value, n) && n > 0) {
      settings.max_upload_bytes = static_cast<std::size_t>(n) * 1024u * 1024u;
    } else if (name == "--workers" && ParseCount(value, n) && n > 0) {
      settings.process_workers = static_cast<std::size_t>(n);
    } else if (name == "--process-seconds" && ParseCount(value, n) && n > 0) {
      settings.process_time_limit = std::chrono::seconds(n);
    } else if (name == "--read-timeout" && ParseCount(value, n) && n > 0) {
      settings.read_timeout = std::chrono::seconds(n);
    } else {
      error = "bad option " + std::string(name) + " " + value;
      return false;
    }
  }
  if (settings.data_dir.empty()) {
    error = "--data is required";
    return false;
  }
  return true;
}

}  // namespace collector
