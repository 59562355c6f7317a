#pragma once
// What one report sends, in the shape minidump collectors take:
//   upload_file_minidump  the dump, "<stem>.dmp" (only when there is one)
//   report_file           the report file itself, "<stem>.qvrp"
//   report_json           its JSON decoding, with an "upload" object added that
//                         names the guid, the files missing and those over the limit
//   attachment_N          each supplementary file of the report's list that exists
//                         and fits the limit, N from 1 in list order
//   fields product, version, guid, kind, comment, email
// The guid is made when the report is staged and kept with it, so every resend
// carries the same one and the collector stores the report once.
#include <string>
#include <vector>

#include "pending_entry.h"

namespace delivery {

struct ReportForUpload {
  std::wstring stem;              // "MarluneApp123"
  std::string product, version;   // UTF-8
  unsigned kind = 0;
  std::string reportBytes;        // the report file
  std::string reportJson;         // its decoding (a JSON object)
  std::wstring dumpPath;          // empty: the report has no dump
  std::vector<std::wstring> supplementary;
  bool attachFiles = true;
  unsigned attachmentLimitKB = 10240;
  std::wstring url;
};

struct PlannedFile {
  std::string part;               // empty for a file that is not sent
  std::wstring name;              // as sent and shown
  std::wstring source;            // path to copy from; empty for the report and its JSON
  unsigned long long size = 0;
  bool missing = false;
  bool overLimit = false;
};

struct UploadPlan {
  std::vector<PlannedFile> files;  // everything the report would carry, and what it cannot
  std::string reportJson;          // with the "upload" object
  std::string guid;
};

// Looks at the files as they are now.
UploadPlan PlanUpload(const ReportForUpload& report);

// Writes the plan as a staged entry "<report folder>\pending\~NAME" (not yet sent by
// anyone). Returns NAME, or "" with *error.
std::wstring StageUpload(const std::wstring& reportFolder, const ReportForUpload& report, const UploadPlan& plan,
                         std::wstring* error);

// Sets comment and e-mail and moves the staged entry into the queue. False with *error.
bool QueueStaged(const std::wstring& reportFolder, const std::wstring& name, const std::wstring& comment,
                 const std::wstring& email, std::wstring* error);

// The user chose not to send: the staged entry goes.
void DropStaged(const std::wstring& reportFolder, const std::wstring& name);

std::string JsonString(const std::string& utf8);

}  // namespace delivery
