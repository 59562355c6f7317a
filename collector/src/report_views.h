#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage.h"

namespace collector {

// Builds the JSON documents the read endpoints answer with, from the database and
// the stored files. Throws StorageError when the database fails.
class ReportViews {
 public:
  ReportViews(Storage& storage, std::string data_dir);

  std::optional<nlohmann::json> Report(const std::string& id);
  nlohmann::json Groups();
  nlohmann::json GroupReports(const std::string& signature);
  nlohmann::json Brennic(const std::string& client_id);

  // The stored path of one of a report's files, if the report has a file stored so.
  std::optional<std::string> ReportFilePath(const std::string& id, const std::string& stored_name);

  Storage& storage() { return storage_; }

 private:
  Storage& storage_;
  std::string data_dir_;
};

}  // namespace collector
