/*
 * Implements SqlConnection over one libpq connection. The shared SQL's '?' placeholders are
 * renumbered to libpq's $n form, and parameters are passed as text, with a null one sent as SQL
 * NULL. Each result is copied row by row into SqlRows before the libpq result is freed. A broken
 * connection gets one reset before a query, and every failure surfaces as StorageError.
 */
#include <libpq-fe.h>

#include "sql_connection.h"
#include "storage.h"

namespace collector {
namespace {

// libpq numbers its placeholders; the shared SQL is written with '?'.
std::string NumberPlaceholders(const std::string& sql) {
  std::string out;
  int n = 0;
  for (char c : sql) {
    if (c == '?')
      out += "$" + std::to_string(++n);
    else
      out += c;
  }
  return out;
}

class PostgresConnection : public SqlConnection {
 public:
  explicit PostgresConnection(const std::string& url) : url_(url) { Connect(); }
  ~PostgresConnection() override { PQfinish(conn_); }

  SqlRows Run(const std::string& sql, const std::vector<SqlParam>& params) override {
    // A server restart drops the connection; one fresh try keeps the collector serving.
    if (PQstatus(conn_) != CONNECTION_OK) {
      PQreset(conn_);
      if (PQstatus(conn_) != CONNECTION_OK) throw StorageError(std::string("postgres: ") + PQerrorMessage(conn_));
    }
    std::string text = NumberPlaceholders(sql);
    std::vector<const char*> values;
    // A null pointer is how libpq receives SQL NULL; the other pointers point into params, which
    // outlives the call.
    for (const auto& p : params) values.push_back(p.is_null ? nullptr : p.value.c_str());
    PGresult* result = PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string error = PQresultErrorMessage(result);
      PQclear(result);
      throw StorageError("postgres: " + error);
    }
    SqlRows rows;
    // Results come back in text format (last argument 0 above), so a NULL column reads as an empty
    // string.
    int count = PQntuples(result), columns = PQnfields(result);
    for (int r = 0; r < count; ++r) {
      SqlRow row;
      for (int c = 0; c < columns; ++c)
        row.emplace_back(PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c)));
      rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
  }

  // Dialect pieces spliced into the shared SQL: row locking that passes over rows other workers
  // hold, and the auto-increment key type.
  const char* SkipLockedClause() const override { return " FOR UPDATE SKIP LOCKED"; }
  const char* AutoIdType() const override { return "BIGSERIAL PRIMARY KEY"; }

 private:
  void Connect() {
    conn_ = PQconnectdb(url_.c_str());
    // Freed here because a throwing constructor means the destructor never runs.
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string error = PQerrorMessage(conn_);
      PQfinish(conn_);
      conn_ = nullptr;
      throw StorageError("cannot connect to postgres: " + error);
    }
    // Discards server notices, which libpq would otherwise print to stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }

  std::string url_;
  PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) {
  return std::make_unique<PostgresConnection>(url);
}

}  // namespace collector
