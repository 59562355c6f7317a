#pragma once

#include <memory>
#include <string>
#include <vector>

namespace collector {

// One text parameter, or SQL NULL.
struct SqlParam {
  SqlParam(std::string v) : value(std::move(v)) {}  // NOLINT: implicit by design
  SqlParam(const char* v) : value(v) {}             // NOLINT
  SqlParam(long long v) : value(std::to_string(v)) {}  // NOLINT
  static SqlParam Null() {
    SqlParam p("");
    p.is_null = true;
    return p;
  }
  std::string value;
  bool is_null = false;
};

using SqlRow = std::vector<std::string>;  // NULL reads as ""
using SqlRows = std::vector<SqlRow>;

// A database connection that only ever runs statements with bound parameters,
// written with '?' placeholders. Not thread-safe: the owner serialises calls.
class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
  virtual SqlRows Run(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
  // Row locks that let concurrent claimers skip each other, where the database has them.
  virtual const char* SkipLockedClause() const = 0;
  virtual const char* AutoIdType() const = 0;
};

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path);
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url);

}  // namespace collector
