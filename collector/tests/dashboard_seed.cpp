/*
 * Writes canned reports into a Storage so dashboard tests have pages to render. Insert stores a
 * bare report with a fresh id, and SeedDone then finishes it with a fixed processed result, while
 * SeedUnfinished either leaves it pending or finishes it with a failure. SymbolizedDetails builds
 * a details JSON that has named frames. DaysAgo makes received times that are a number of days
 * back, and Occurrences counts matches in rendered text.
 */
#include "dashboard_seed.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace collector::test {

namespace {

std::string Insert(Storage& storage, const std::string& received, const std::string& product,
                   const std::string& version) {
  // Shared by every call in the process and atomic, so seeded ids do not repeat within a run, even
  // across threads.
  static std::atomic<unsigned> next{1};
  char id[40];
  // %028x zero-pads the counter to 28 hex digits after the four-character prefix, which makes 32
  // characters. For example, a counter of 26 gives 26 zeros and then "1a".
  std::snprintf(id, sizeof id, "5eed%028x", next++);
  NewReport r;
  r.id = id;
  r.received = received;
  r.product = product;
  r.version = version;
  r.kind = "1";
  r.fields_json = "{}";
  r.files_json = "[]";
  r.has_dump = true;
  // The report is stored unprocessed; SeedDone or SeedUnfinished decides its final state.
  storage.InsertReport(r);
  return r.id;
}

}  // namespace

std::string SeedDone(Storage& storage, const std::string& signature, const std::string& received,
                     const std::string& product, const std::string& version, const std::string& details_json) {
  std::string id = Insert(storage, received, product, version);
  // Every done report shares this exception, code and address; only signature, time, product,
  // version and details vary per call.
  ProcessResult result;
  result.ok = true;
  result.signature = signature;
  result.exception_code = "0xC0000005";
  result.exception_name = "EXCEPTION_ACCESS_VIOLATION_READ";
  result.crash_address = "0x00000000";
  result.details_json = details_json;
  storage.FinishReport(id, result);
  return id;
}

std::string SeedUnfinished(Storage& storage, const std::string& failure) {
  std::string id = Insert(storage, DaysAgo(0), "Inventory", "1.0.0");
  // An empty failure returns before FinishReport, so the report stays pending. Otherwise the
  // result is finished with only failure set and ok left at its default.
  if (failure.empty()) return id;
  ProcessResult result;
  result.failure = failure;
  storage.FinishReport(id, result);
  return id;
}

std::string SymbolizedDetails() {
  using nlohmann::json;
  // The first two frames carry function, file and line with offsets counted from the line; the
  // kernel32 frame has only a module offset.
  json frames = json::array({{{"module", "report_demo_host.exe"},
                              {"function", "ImportRecords(Store&)"},
                              {"file", "demo/import.cpp"},
                              {"line", 42},
                              {"offset", "0x3"},
                              {"offset_from", "line"}},
                             {{"module", "report_demo_host.exe"},
                              {"function", "main"},
                              {"file", "demo/main.cpp"},
                              {"line", 17},
                              {"offset", "0x9"},
                              {"offset_from", "line"}},
                             {{"module", "kernel32.dll"}, {"offset", "0x293e0"}, {"offset_from", "module"}}});
  json waiting = json::array({{{"module", "ntdll.dll"},
                               {"function", "NtWaitForSingleObject"},
                               {"offset", "0xc"},
                               {"offset_from", "function"}}});
  json details = {
      {"os", "Windows NT"},
      {"cpu", "x86"},
      {"crashing_thread", 0},
      {"frames", frames},
      {"threads", json::array({{{"index", 0}, {"frames", frames}}, {{"index", 1}, {"frames", waiting}}})},
      {"modules",
       json::array(
           {{{"file", "report_demo_host.exe"}, {"base", "0x00400000"}, {"end", "0x00439fff"}, {"main", true}}})},
      {"registers",
       json::array({{{"name", "eip"}, {"value", "0x004017ba"}}, {{"name", "esp"}, {"value", "0x0063fe70"}}})}};
  return details.dump();
}

std::string DaysAgo(int days) {
  // The cast comes before multiplying by 86400 seconds, so the product is computed in time_t.
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  // The clock time is fixed at 10:00 UTC, so only the date depends on days.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT10:00:00.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Each search resumes past the end of the last match, so matches never overlap: "aa" is found
  // twice in "aaaa", not three times.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace collector::test
