// Load on loopback: N uploads from C concurrent connections to collector programs
// started here (several instances share one database and one data folder; the
// connections are spread over them); prints uploads per second, time to the 200
// answer (p50, p99), processed reports per second, each server's peak memory, and
// what the database holds afterwards.
//   collector_bench [--uploads 2000] [--connections 16] [--size-kb 50] [--database URL]
//                   [--instances 1]   (more than one needs a PostgreSQL URL)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "free_port.h"
#include <thread>
#include <vector>

#include "storage.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the file's bytes into one string, with no text-mode translation.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads the peak resident size (VmHWM) from Linux /proc, in kB as the kernel writes it, or -1 when
// the process or that line is gone; main calls it before waitpid, because a reaped process has no
// /proc entry.
long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The total of the counts over every group the server lists, taken as the number of reports it has
// processed; -1 when the request fails or is not answered with 200, which ends the wait in main.
long long DoneReports(httplib::Client& client) {
  auto res = client.Get("/api/groups");
  if (!res || res->status != 200) return -1;
  long long done = 0;
  nlohmann::json groups = nlohmann::json::parse(res->body)["groups"];
  for (const auto& g : groups) done += g["count"].get<long long>();
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  int uploads = 2000, connections = 16, size_kb = 50, instances = 1;
  std::string database;
  // Options are read as name-value pairs: an unknown name is skipped with its value, and a last
  // name with no value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--uploads") uploads = std::atoi(argv[i + 1]);
    if (name == "--connections") connections = std::atoi(argv[i + 1]);
    if (name == "--size-kb") size_kb = std::atoi(argv[i + 1]);
    if (name == "--database") database = argv[i + 1];
    if (name == "--instances") instances = std::max(1, std::atoi(argv[i + 1]));
  }
  // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array.
  char pattern[] = "/tmp/collector-bench-XXXXXX";
  std::string data = mkdtemp(pattern);
  std::vector<int> ports;
  std::vector<pid_t> servers;
  for (int n = 0; n < instances; ++n) {
    // The port is picked before the fork so the parent knows where to probe and where to send.
    ports.push_back(collector::FreeLoopbackPort());
    pid_t server = fork();
    if (server == 0) {
      std::string listen = "127.0.0.1:" + std::to_string(ports.back());
      std::vector<std::string> args = {COLLECTOR_PROGRAM, "--listen", listen, "--data", data};
      if (!database.empty()) args.insert(args.end(), {"--database", database});
      std::vector<char*> argv2;
      for (auto& a : args) argv2.push_back(a.data());
      argv2.push_back(nullptr);
      // The server's stderr goes to /dev/null so its output does not mix with the results printed
      // here.
      if (!freopen("/dev/null", "w", stderr)) _exit(127);
      execv(argv2[0], argv2.data());
      // Reached only when execv fails; _exit leaves the parent's buffers and handlers alone in the
      // child.
      _exit(127);
    }
    servers.push_back(server);
    httplib::Client probe("127.0.0.1", ports.back());
    // Waits up to 500 × 10 ms = 5 s for /healthz to answer; an instance that never answers is not
    // reported, and its uploads then count as failures.
    for (int i = 0; i < 500 && !probe.Get("/healthz"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Progress is read from the first instance only; the instances share one database, so it sees
  // every instance's reports.
  httplib::Client probe("127.0.0.1", ports[0]);

  // The real dump, with the report file's place taken by filler up to the size asked.
  std::string dump = ReadFile(std::string(COLLECTOR_FIXTURES) + "/access_violation_write.dmp");
  std::string report_json = ReadFile(std::string(COLLECTOR_FIXTURES) + "/access_violation_write.json");
  size_t want = static_cast<size_t>(size_kb) * 1024;
  // Pads the upload to roughly size_kb: asking for 50 KB gives 51200 bytes, and with dump and JSON
  // at 20000 bytes together the filler is 31200 bytes; when they already pass the size the filler
  // is empty.
  std::string filler(want > dump.size() + report_json.size() ? want - dump.size() - report_json.size() : 0, 'q');

  // One slot per upload number, each written only by the thread that claimed that number, so the
  // slots need no lock.
  std::vector<double> latencies(static_cast<size_t>(uploads));
  std::atomic<int> next{0}, failures{0};
  auto start = Clock::now();
  std::vector<std::thread> senders;
  for (int c = 0; c < connections; ++c)
    senders.emplace_back([&, c] {
      // Connection c goes to instance c mod the instance count: 16 connections over 3 instances
      // give 6, 5 and 5.
      httplib::Client client("127.0.0.1", ports[static_cast<size_t>(c) % ports.size()]);
      client.set_read_timeout(std::chrono::seconds(30));
      // next++ hands each upload number to exactly one thread; a thread stops once the number it
      // draws reaches uploads.
      for (int i; (i = next++) < uploads;) {
        httplib::MultipartFormDataItems items = {
            {"upload_file_minidump", dump, "crash.dmp", "application/octet-stream"},
            {"report_json", report_json, "crash.json", "application/json"},
            {"report_file", filler, "crash.qvrp", "application/octet-stream"},
            {"product", "Bench", "", ""},
            {"version", "1.0." + std::to_string(i % 5), "", ""},
            {"guid", "bench-" + std::to_string(i), "", ""}};
        auto sent = Clock::now();
        auto res = client.Post("/api/minidump", items);
        // A failed upload's time is recorded too and takes part in the percentiles.
        latencies[static_cast<size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (!res || res->status != 200) ++failures;
      }
    });
  for (auto& t : senders) t.join();
  double upload_seconds = std::chrono::duration<double>(Clock::now() - start).count();

  long long done = 0;
  // Polls every 50 ms until the processed count reaches the number of accepted uploads, the group
  // listing fails, or 10 minutes have passed since the first upload.
  while ((done = DoneReports(probe)) >= 0 && done < uploads - failures &&
         Clock::now() - start < std::chrono::minutes(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Measured from the first upload, so the upload phase is included.
  double process_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::string peaks, exits;
  for (pid_t server : servers) {
    peaks += (peaks.empty() ? "" : ", ") + std::to_string(PeakKb(server) / 1024) + " MB";
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    // -1 when the server was ended by a signal instead of exiting.
    exits += (exits.empty() ? "" : ", ") + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }

  // Counted directly in the storage after every server has stopped.
  long long stored = collector::OpenStorage(database, data)->CountReports();
  std::sort(latencies.begin(), latencies.end());
  // Takes the value at the floor of q × (n − 1): with 2000 latencies, p99 is the element at 1979.
  auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
  std::printf("uploads: %d of %d KB from %d connections to %d instance(s), %d failed\n", uploads, size_kb,
              connections, instances, failures.load());
  std::printf("stored: %.0f uploads/s; answer p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", uploads / upload_seconds,
              at(0.5), at(0.99), latencies.back());
  std::printf("processed: %lld reports in %.1f s from the first upload, %.0f reports/s\n", done, process_seconds,
              done / process_seconds);
  std::printf("server peak memory: %s\n", peaks.c_str());
  std::printf("database: %lld reports for %d distinct uploads (%lld lost, %lld doubled); exit %s\n", stored,
              uploads, std::max(0LL, uploads - stored), std::max(0LL, stored - uploads), exits.c_str());
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  // Exits 0 only when no upload failed and the database holds exactly one report per upload.
  return failures == 0 && stored == uploads ? 0 : 1;
}
