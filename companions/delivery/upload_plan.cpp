/*
 * Turns a report into a staged entry and then into a queued one. PlanUpload decides which files go
 * and adds a note to the report's JSON naming the guid, the missing files and those over the
 * limit. StageUpload writes the plan under "pending\~NAME", where no sender lists it. QueueStaged
 * then sets comment and e-mail and renames the folder to NAME, which queues it, while DropStaged
 * removes it instead.
 */
#include "upload_plan.h"

#include <windows.h>

#include "delivery_files.h"

namespace delivery {

namespace {

// Builds a member, not an object: "upload": {"guid": ..., "missing": [paths], "overLimit":
// [{"path": ..., "size": N}]}. Planned files with neither flag do not appear.
std::string UploadNote(const UploadPlan& plan) {
  std::string missing, notSent;
  for (const PlannedFile& file : plan.files) {
    if (file.missing) missing += (missing.empty() ? "" : ", ") + JsonString(ToUtf8(file.source));
    if (file.overLimit)
      notSent += std::string(notSent.empty() ? "" : ", ") + "{\"path\": " + JsonString(ToUtf8(file.source)) +
                 ", \"size\": " + std::to_string(file.size) + "}";
  }
  return "\"upload\": {\"guid\": " + JsonString(plan.guid) + ", \"missing\": [" + missing + "], \"overLimit\": [" +
         notSent + "]}";
}

// The decoding is one JSON object: the note goes in as its last member.
std::string WithNote(const std::string& json, const std::string& note) {
  size_t close = json.find_last_of('}');
  if (close == std::string::npos) return "{" + note + "}\n";
  // The last non-blank character before the closing brace tells whether the object has members.
  // {"a": 1} becomes {"a": 1, then the note on its own line, then the brace, while {} takes the
  // note with no comma. Text after the last brace is dropped.
  size_t before = close == 0 ? std::string::npos : json.find_last_not_of(" \t\r\n", close - 1);
  bool empty = before == std::string::npos || json[before] == '{';
  return json.substr(0, before == std::string::npos ? close : before + 1) + (empty ? "" : ",") + "\n  " + note +
         "\n}\n";
}

}  // namespace

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      _snprintf_s(escaped, sizeof escaped, _TRUNCATE, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

UploadPlan PlanUpload(const ReportForUpload& report) {
  UploadPlan plan;
  plan.guid = NewGuid();
  unsigned long long dumpSize = 0;
  if (!report.dumpPath.empty() && FileSizeOf(report.dumpPath, &dumpSize))
    plan.files.push_back({"upload_file_minidump", report.stem + L".dmp", report.dumpPath, dumpSize, false, false});
  plan.files.push_back({"report_file", report.stem + L".qvrp", L"", report.reportBytes.size(), false, false});
  // The JSON's size is known only once the note, which needs the finished file list, has been
  // added; it is set below.
  plan.files.push_back({"report_json", report.stem + L".json", L"", 0, false, false});
  if (report.attachFiles) {
    const unsigned long long limit = static_cast<unsigned long long>(report.attachmentLimitKB) * 1024;
    unsigned number = 0;
    for (const std::wstring& path : report.supplementary) {
      PlannedFile file;
      file.name = BaseName(path);
      file.source = path;
      // A file whose size cannot be read is missing, and one larger than the limit is over it. A
      // file of exactly the limit (10,485,760 bytes at 10240 KB) is sent. Only sent files take a
      // number, so the numbers have no gaps.
      if (!FileSizeOf(path, &file.size)) file.missing = true;
      else if (file.size > limit) file.overLimit = true;
      else file.part = "attachment_" + std::to_string(++number);
      plan.files.push_back(file);
    }
  }
  plan.reportJson = WithNote(report.reportJson, UploadNote(plan));
  for (PlannedFile& file : plan.files)
    if (file.part == "report_json") file.size = plan.reportJson.size();
  return plan;
}

std::wstring StageUpload(const std::wstring& reportFolder, const ReportForUpload& report, const UploadPlan& plan,
                         std::wstring* error) {
  std::wstring name = NewEntryName(plan.guid);
  std::wstring folder = PendingFolder(reportFolder) + L"\\~" + name;
  CreateFolderChain(folder);
  EntryManifest manifest;
  manifest.url = report.url;
  manifest.SetField("product", report.product);
  manifest.SetField("version", report.version);
  manifest.SetField("guid", plan.guid);
  manifest.SetField("kind", std::to_string(report.kind));
  // comment and email start empty; QueueStaged fills them in when the user answers.
  manifest.SetField("comment", "");
  manifest.SetField("email", "");
  bool ok = true;
  for (const PlannedFile& file : plan.files) {
    if (file.missing) {
      manifest.missing.push_back(file.source);
      continue;
    }
    if (file.overLimit) {
      manifest.overLimit.emplace_back(file.source, file.size);
      continue;
    }
    std::wstring stored;
    std::string type = "application/octet-stream";
    if (file.part == "report_file") {
      stored = L"report.qvrp";
      // Once a write fails, ok stays false and the && skips later writes, while the loop still
      // fills the manifest.
      ok = ok && WriteWholeFile(folder + L"\\" + stored, report.reportBytes);
    } else if (file.part == "report_json") {
      stored = L"report.json";
      type = "application/json";
      ok = ok && WriteWholeFile(folder + L"\\" + stored, plan.reportJson);
    } else {
      stored = file.part == "upload_file_minidump" ? L"dump.dmp" : FromUtf8(file.part) + L"-" + SafeFileName(file.name);
      if (!CopyFileW(file.source.c_str(), (folder + L"\\" + stored).c_str(), FALSE)) {
        // Gone or unreadable between the look and the copy: listed as missing.
        manifest.missing.push_back(file.source);
        continue;
      }
    }
    manifest.files.push_back({file.part, file.name, stored, type, 0});
  }
  // Attachments renumbered: one that vanished before its copy leaves no gap.
  unsigned number = 0;
  // Stored names keep the number from the plan. If attachment_2's copy failed, the stored
  // attachment_1-... and attachment_3-... become parts attachment_1 and attachment_2.
  for (EntryFile& file : manifest.files)
    if (file.part.rfind("attachment_", 0) == 0) file.part = "attachment_" + std::to_string(++number);
  ok = ok && WriteManifestFile(folder, manifest);
  // The message is built before RemoveFolderTree, so GetLastError is read before the removal can
  // change it.
  if (!ok) {
    *error = L"the report could not be written to " + folder + L" (error " + std::to_wstring(GetLastError()) + L")";
    RemoveFolderTree(folder);
    return L"";
  }
  return name;
}

bool QueueStaged(const std::wstring& reportFolder, const std::wstring& name, const std::wstring& comment,
                 const std::wstring& email, std::wstring* error) {
  std::wstring staged = PendingFolder(reportFolder) + L"\\~" + name;
  EntryManifest manifest;
  if (!ReadEntry(staged, &manifest)) {
    *error = L"the staged report " + staged + L" cannot be read";
    return false;
  }
  manifest.SetField("comment", ToUtf8(comment));
  manifest.SetField("email", ToUtf8(email));
  // Renaming ~NAME to NAME is what makes the entry visible to ListEntries and so to the sender. If
  // it fails, the folder stays staged and retention removes it once it has been idle for a day.
  if (!WriteManifestFile(staged, manifest) ||
      !MoveFileW(staged.c_str(), (PendingFolder(reportFolder) + L"\\" + name).c_str())) {
    *error = L"the report could not be queued in " + PendingFolder(reportFolder) + L" (error " +
             std::to_wstring(GetLastError()) + L")";
    return false;
  }
  return true;
}

void DropStaged(const std::wstring& reportFolder, const std::wstring& name) {
  RemoveFolderTree(PendingFolder(reportFolder) + L"\\~" + name);
}

}  // namespace delivery
