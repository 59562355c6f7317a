#pragma once

#include <functional>
#include <string>

#include "storage.h"
#include "upload.h"

namespace collector {

// Accepts crash report uploads: keeps every part durably, records the report and
// wakes processing. A report with a known guid is answered with the first id.
class ReportIntake {
 public:
  ReportIntake(Storage& storage, std::string data_dir, std::function<void()> on_stored);

  ServiceResult Submit(const Upload& upload);

 private:
  Storage& storage_;
  std::string data_dir_;
  std::function<void()> on_stored_;
};

// The parts that carry the dump, the report file and its JSON decoding, and the
// area of the data folder for reports.
extern const char kDumpPart[];
extern const char kReportFilePart[];
extern const char kReportJsonPart[];
extern const char kReportArea[];

}  // namespace collector
