#pragma once

#include <string>

#include "storage.h"
#include "upload.h"

namespace collector {

// Accepts what the upload library's module sends: field `type`, fields
// `param_<name>`, an optional file part `attachment`, and an optional `guid` that
// makes a resend after a lost answer count once. "RunState" reports give
// error events (from HV_ErrorID/HV_Info and from an attached error list);
// "VirusInfo" reports give virus counts from the attached virus list.
class BrennicIntake {
 public:
  BrennicIntake(Storage& storage, std::string data_dir);

  ServiceResult Submit(const Upload& upload);

 private:
  Storage& storage_;
  std::string data_dir_;
};

extern const char kBrennicArea[];

}  // namespace collector
