/*
 * Starts one PostgreSQL cluster per test program on first demand and gives each caller a new
 * database on it. One mutex guards the shared cluster, the remembered start failure and the
 * database counter. A failed start is remembered, so later callers get the same reason without a
 * retry. Cluster runs initdb and pg_ctl through su as the postgres user. Its destructor, reached
 * through the static Stopper, stops the server and deletes the temporary folder.
 */
#include "pg_cluster.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "free_port.h"

namespace collector::test {
namespace {

namespace fs = std::filesystem;

std::string ServerBin() {
  // Tries the newest listed version first; an empty result means none of them is installed.
  for (const char* version : {"17", "16", "15", "14", "13"}) {
    std::string bin = std::string("/usr/lib/postgresql/") + version + "/bin";
    if (fs::exists(bin + "/initdb")) return bin;
  }
  return "";
}

int AsPostgres(const std::string& command) {
  // The command goes inside single quotes, so it must contain none. Its output is discarded and
  // the shell's status returned.
  std::string line = "su postgres -s /bin/sh -c '" + command + "' >/dev/null 2>&1";
  return std::system(line.c_str());
}

class Cluster {
 public:
  bool Start(std::string& why) {
    std::string bin = ServerBin();
    if (bin.empty()) return why = "PostgreSQL server programs not installed", false;
    if (::geteuid() != 0) return why = "needs root to run the cluster as the postgres user", false;
    char pattern[] = "/tmp/collector-pg-XXXXXX";
    if (!mkdtemp(pattern)) return why = "mkdtemp failed", false;
    dir_ = pattern;
    // Hands the folder to postgres so that initdb, running as that user, can create the data
    // folder inside it.
    std::system(("chown postgres " + dir_).c_str());
    port_ = FreeLoopbackPort();
    if (AsPostgres(bin + "/initdb -D " + dir_ + "/data -A trust -U postgres --no-sync") != 0)
      return why = "initdb failed", false;
    std::string options = "-p " + std::to_string(port_) + " -k " + dir_ + " -c listen_addresses=127.0.0.1";
    // -w makes pg_ctl wait until the server accepts connections, and -k puts its socket in the
    // temporary folder.
    if (AsPostgres(bin + "/pg_ctl -D " + dir_ + "/data -l " + dir_ + "/log -w -o \"" + options + "\" start") != 0)
      return why = "pg_ctl start failed (see " + dir_ + "/log)", false;
    // bin_ is set only after a successful start, so the destructor tries to stop a server only
    // when one was started.
    bin_ = bin;
    return true;
  }

  ~Cluster() {
    if (!bin_.empty()) AsPostgres(bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop");
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  std::string Url(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }

 private:
  std::string dir_, bin_;
  int port_ = 0;
};

std::mutex mutex;
std::unique_ptr<Cluster> cluster;
std::string start_failure;
int databases = 0;

// Static destruction stops the server when the test program ends.
struct Stopper {
  ~Stopper() { cluster.reset(); }
} stopper;

}  // namespace

std::string FreshPostgresDatabase(std::string& why) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!cluster && start_failure.empty()) {
    auto fresh = std::make_unique<Cluster>();
    if (fresh->Start(start_failure))
      cluster = std::move(fresh);
  }
  // Comma expression: the stored reason goes to why and an empty URL is returned.
  if (!cluster) return why = start_failure, "";
  // Counting under the lock keeps names unique within the program: collector_test_1,
  // collector_test_2 and so on.
  std::string name = "collector_test_" + std::to_string(++databases);
  PGconn* conn = PQconnectdb(cluster->Url("postgres").c_str());
  PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) why = PQerrorMessage(conn);
  PQclear(result);
  PQfinish(conn);
  return ok ? cluster->Url(name) : "";
}

}  // namespace collector::test
