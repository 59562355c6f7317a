/*
 * Field gives one value stored under that name (the multimap may hold several), File gives the
 * first part so named; both give null when there is none.
 */
#include "upload.h"

namespace collector {

const std::string* Upload::Field(const std::string& name) const {
  auto it = fields.find(name);
  return it == fields.end() ? nullptr : &it->second;
}

const UploadedFile* Upload::File(const std::string& part) const {
  for (const auto& file : files)
    if (file.part == part) return &file;
  return nullptr;
}

}  // namespace collector
