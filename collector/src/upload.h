#pragma once

#include <map>
#include <string>
#include <vector>

namespace collector {

struct UploadedFile {
  std::string part;
  std::string filename;
  std::string content;
};

// A multipart submission taken apart: plain fields and file parts.
struct Upload {
  std::multimap<std::string, std::string> fields;
  std::vector<UploadedFile> files;

  const std::string* Field(const std::string& name) const;
  const UploadedFile* File(const std::string& part) const;
};

enum class Outcome { kStored, kDuplicate, kBadRequest, kUnavailable };

struct ServiceResult {
  Outcome outcome;
  std::string id;
  std::string message;
};

}  // namespace collector
