/*
 * Turns a parsed upload into a stored crash report. Submit checks the parts and answers a repeated
 * guid with the id already stored. It writes every uploaded file into the report's folder before
 * inserting the database row, so a row never exists without its files. If the insert throws, or
 * loses a guid race to another request, the folder is removed again. The on_stored callback runs
 * only when a new report was created.
 */
#include "report_intake.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "durable_folder.h"
#include "ids.h"

namespace collector {

const char kDumpPart[] = "upload_file_minidump";
const char kReportFilePart[] = "report_file";
const char kReportJsonPart[] = "report_json";
const char kReportArea[] = "reports";

namespace {

std::string FieldOr(const Upload& upload, const char* name) {
  const std::string* value = upload.Field(name);
  return value ? *value : std::string();
}

// Numbered so that two parts with the same file name never collide.
std::string StoredName(size_t index, const UploadedFile& file) {
  char prefix[32];
  // Zero-padded index: file 3 named "crash.dmp" is stored as "03-" plus the safe form of that
  // name, and index 123 gives "123-". A part without a file name uses its part name instead.
  std::snprintf(prefix, sizeof prefix, "%02zu-", index);
  return prefix + SafeFileName(file.filename.empty() ? file.part : file.filename);
}

}  // namespace

ReportIntake::ReportIntake(Storage& storage, std::string data_dir, std::function<void()> on_stored)
    : storage_(storage), data_dir_(std::move(data_dir)), on_stored_(std::move(on_stored)) {}

ServiceResult ReportIntake::Submit(const Upload& upload) {
  // Reports of kinds without a dump (a user abort, a deadlock...) carry the report
  // itself instead; an upload with neither is no report.
  const UploadedFile* dump = upload.File(kDumpPart);
  // Any one of the three parts is enough.
  if (dump == nullptr && !upload.File(kReportFilePart) && !upload.File(kReportJsonPart))
    return {Outcome::kBadRequest, "", std::string("missing part ") + kDumpPart};
  if (dump != nullptr && dump->content.empty()) return {Outcome::kBadRequest, "", "empty dump"};

  NewReport report;
  report.guid = FieldOr(upload, "guid");
  // Caps the guid at 200 characters before it reaches the database.
  if (report.guid.size() > 200) return {Outcome::kBadRequest, "", "guid too long"};
  try {
    // Answered without touching the disk: the usual resend after a lost answer.
    if (!report.guid.empty())
      if (auto existing = storage_.FindByGuid(report.guid)) return {Outcome::kDuplicate, *existing, ""};

    report.id = NewId();
    report.received = NowText();
    report.product = FieldOr(upload, "product");
    report.version = FieldOr(upload, "version");
    report.kind = FieldOr(upload, "kind");
    report.comment = FieldOr(upload, "comment");
    report.email = FieldOr(upload, "email");
    report.has_dump = dump != nullptr;
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& [name, value] : upload.fields) fields[name] = value;
    // Invalid UTF-8 in a field is replaced instead of throwing, so odd client text does not fail
    // the upload.
    report.fields_json = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    std::vector<FileToStore> files;
    nlohmann::json listed = nlohmann::json::array();
    for (size_t i = 0; i < upload.files.size(); ++i) {
      const UploadedFile& file = upload.files[i];
      // Holds a pointer to the upload's content, so the upload must outlive StoreFolder.
      files.push_back({StoredName(i, file), &file.content});
      listed.push_back({{"part", file.part},
                        {"name", SafeFileName(file.filename.empty() ? file.part : file.filename)},
                        {"size", file.content.size()},
                        {"stored", files.back().name}});
    }
    report.files_json = listed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    std::string error;
    if (!StoreFolder(data_dir_, kReportArea, report.id, files, error))
      return {Outcome::kUnavailable, "", "cannot store upload: " + error};
    InsertOutcome inserted;
    try {
      inserted = storage_.InsertReport(report);
    } catch (...) {
      // Any exception from the insert, not only StorageError, removes the folder before it is
      // passed on. A StorageError then becomes kUnavailable below.
      RemoveStoredFolder(data_dir_, kReportArea, report.id);
      throw;
    }
    if (!inserted.created) {
      // Another request with this guid won the race: its files are the ones kept.
      RemoveStoredFolder(data_dir_, kReportArea, report.id);
      return {Outcome::kDuplicate, inserted.id, ""};
    }
  } catch (const StorageError& e) {
    return {Outcome::kUnavailable, "", e.what()};
  }
  // Reached only for a newly stored report; duplicates and failures have returned already.
  if (on_stored_) on_stored_();
  return {Outcome::kStored, report.id, ""};
}

}  // namespace collector
