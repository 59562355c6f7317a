/*
 * Turns argv into Settings and supplies the help texts. ParseCommandLine walks the arguments in
 * pairs, a switch and then its value, checks the switch against a fixed list and stores the value
 * in the matching field, with helpers that split HOST:PORT and read decimal counts. Fields not
 * named on the command line keep whatever the caller's Settings already held. WantsHelp scans argv
 * on its own, because --help takes no value and ParseCommandLine rejects it as unknown.
 */
#include "command_line.h"

#include <cstdlib>
#include <string_view>

namespace collector {
namespace {

// Splits at the last colon, so "::1:8080" gives host "::1" and port 8080. No colon at all, or a
// colon in first place (no host), fails. The port text must be wholly consumed by strtol and lie
// in 0..65535, and settings is touched only on success.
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

// Reads an unsigned decimal count. Empty text fails, and any trailing non-digit leaves end short
// of the terminator, so "8x" fails.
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

std::string Help() {
  return "quorvel-collector: receives crash reports (multipart/form-data, part upload_file_minidump)\n"
         "and the upload module's reports, keeps them under DIR, processes the dumps and groups\n"
         "them by signature. docs/collector.md tells the endpoints and how to run it.\n\n" +
         Usage() +
         "\n"
         "  --listen HOST:PORT     address to listen on (default 127.0.0.1:8080; port 0: any free one)\n"
         "  --data DIR             where the uploads and, without --database, the SQLite database live\n"
         "  --database URL         postgresql://... to share one database between instances\n"
         "  --token TOKEN          submissions must carry it (?token= or Authorization: Bearer)\n"
         "  --max-upload-mb N      largest upload taken (default 64)\n"
         "  --workers N            dumps processed at once\n"
         "  --process-seconds N    time limit of one processing\n"
         "  --read-timeout N       seconds a client may stay silent mid-request\n"
         "  --stackwalk PATH       the minidump processor\n"
         "  --symbols DIR          symbol files, laid out as the processor expects\n"
         "  --help                 this text\n"
         "\n"
         "Exit codes: 0 stopped by SIGTERM or SIGINT, 1 could not start, 2 bad command line.\n";
}

bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

// Each switch consumes the next argument as its value, and a repeated switch overwrites the
// earlier one, so the last one wins. After the loop, --data is the one switch that must have
// appeared.
bool ParseCommandLine(int argc, char** argv, Settings& settings, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view name = argv[i];
    static const std::string_view kKnown[] = {"--listen",  "--data",          "--database",        "--token",
                                              "--stackwalk", "--symbols",     "--max-upload-mb",   "--workers",
                                              "--process-seconds", "--read-timeout"};
    bool known = false;
    for (std::string_view k : kKnown) known = known || k == name;
    if (!known) {
      error = "unknown switch " + std::string(name) + " (--help lists them)";
      return false;
    }
    if (i + 1 >= argc) {
      error = std::string(name) + " needs a value";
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
      // --max-upload-mb 64 stores 64 * 1024 * 1024 = 67108864 bytes.
      settings.max_upload_bytes = static_cast<std::size_t>(n) * 1024u * 1024u;
    } else if (name == "--workers" && ParseCount(value, n) && n > 0) {
      settings.process_workers = static_cast<std::size_t>(n);
    } else if (name == "--process-seconds" && ParseCount(value, n) && n > 0) {
      settings.process_time_limit = std::chrono::seconds(n);
    } else if (name == "--read-timeout" && ParseCount(value, n) && n > 0) {
      settings.read_timeout = std::chrono::seconds(n);
    } else {
      // The numeric switches carry their parse check in the branch condition, so a malformed or
      // zero value matches no branch and lands here: "--workers 0" gives "--workers takes a
      // positive decimal number, not "0"".
      error = std::string(name) + " takes a positive decimal number, not \"" + value + "\"";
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
