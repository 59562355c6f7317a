#include <sqlite3.h>

#include "sql_connection.h"
#include "storage.h"

namespace collector {
namespace {

class SqliteConnection : public SqlConnection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // NOMUTEX turns off SQLite's own per-connection locking; callers serialise use of the
    // connection.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open can still return a handle that holds the message and must be closed; a null
      // handle means allocation failed.
      std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StorageError("cannot open " + path + ": " + error);
    }
    // Waits up to 5000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // WAL with FULL sync: a commit is on disk before the upload is acknowledged.
    Run("PRAGMA journal_mode=WAL", {});
    Run("PRAGMA synchronous=FULL", {});
  }
  ~SqliteConnection() override { sqlite3_close(db_); }

  SqlRows Run(const std::string& sql, const std::vector<SqlParam>& params) override {
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in sql is prepared; any text after it is not run.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
      throw StorageError(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite parameter indexes start at 1.
      int index = static_cast<int>(i + 1);
      // Every value binds as text, numbers included; SQLite's type affinity converts numeric text
      // for INTEGER columns. SQLITE_TRANSIENT makes SQLite copy the bytes.
      if (params[i].is_null)
        sqlite3_bind_null(stmt, index);
      else
        sqlite3_bind_text(stmt, index, params[i].value.data(), static_cast<int>(params[i].value.size()),
                          SQLITE_TRANSIENT);
    }
    SqlRows rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      SqlRow row;
      int columns = sqlite3_column_count(stmt);
      for (int c = 0; c < columns; ++c) {
        // A NULL column gives a null pointer and becomes ""; the byte count keeps any embedded NUL
        // characters.
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row.emplace_back(text ? std::string(text, sqlite3_column_bytes(stmt, c)) : std::string());
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      // The message is copied before finalize, which may replace it.
      std::string error = sqlite3_errmsg(db_);
      sqlite3_finalize(stmt);
      throw StorageError("sqlite: " + error);
    }
    sqlite3_finalize(stmt);
    return rows;
  }

  // SQLite has no row locks to skip, because its single writer already serialises claims.
  const char* SkipLockedClause() const override { return ""; }
  const char* AutoIdType() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

}  // namespace collector
