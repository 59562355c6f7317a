#include "outbox_sender.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "delivery_files.h"
#include "http_post.h"
#include "multipart_body.h"
#include "pending_entry.h"
#include "upload_url.h"
#include "verdict.h"

namespace {

std::vector<std::wstring> ReportFolders(const std::wstring& outbox) {
  std::vector<std::wstring> names;
  for (const delivery::FolderItem& item : delivery::ListFolder(outbox, L"report-*"))
    if (item.folder) names.push_back(item.name);
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The collector took it or refused it for good: it is never sent again.
bool Settled(const std::wstring& folder) {
  return Exists(folder + L"\\delivered.txt") || Exists(folder + L"\\rejected.txt");
}

// false: the server could not be reached, or answered "later"; the pass stops.
bool DeliverOne(const std::wstring& folder, const delivery::UploadUrl& url, const UploadConfig& config,
                unsigned* delivered) {
  delivery::EntryLock lock(folder);
  if (!lock.held()) return true;  // another process sends it now
  if (Settled(folder)) return true;
  delivery::EntryManifest manifest;
  if (!delivery::ReadEntry(folder, &manifest)) return true;  // written before the module sent anything
  delivery::MultipartBody body;
  delivery::AddEntryParts(folder, manifest, &body);
  std::wstring problem;
  if (!body.Finish(&problem)) return true;  // ReadEntry saw the files a moment ago: a later Send tries again
  int ms = static_cast<int>(config.timeoutSeconds) * 1000;
  delivery::HttpAnswer answer = delivery::PostBody(url, body, {ms, ms, ms, ms}, L"Upload");
  std::string said = "HTTP " + std::to_string(answer.status) + "\r\n" + answer.body;
  switch (delivery::Judge(answer)) {
    case delivery::Verdict::kDelivered:
      delivery::WriteWholeFile(folder + L"\\delivered.txt", said);
      ++*delivered;
      return true;
    case delivery::Verdict::kRejected:
      delivery::WriteWholeFile(folder + L"\\rejected.txt", said);
      return true;
    case delivery::Verdict::kLater:
      break;
  }
  delivery::EntryState state = delivery::ReadState(folder);
  state.attempts++;
  state.last = answer.answered ? delivery::FromUtf8("HTTP " + std::to_string(answer.status))
                               : delivery::DescribeFailure(answer);
  delivery::WriteState(folder, state);
  return false;
}

// Nothing goes until Upload.ini is mended: every waiting report says why, so that a
// person looking into the outbox finds the reason beside the report.
void NoteOnWaiting(const std::wstring& outbox, const std::wstring& why) {
  OutputDebugStringW((L"Upload: " + why + L"; the reports wait in the outbox\n").c_str());
  for (const std::wstring& name : ReportFolders(outbox)) {
    const std::wstring folder = outbox + L"\\" + name;
    delivery::EntryLock lock(folder);
    if (!lock.held()) continue;
    if (Settled(folder)) continue;
    delivery::EntryState state = delivery::ReadState(folder);
    state.last = why;
    delivery::WriteState(folder, state);
  }
}

}  // namespace

unsigned DeliverOutbox(const std::wstring& outbox, const UploadConfig& config) {
  unsigned delivered = 0;
  delivery::UploadUrl url;
  std::wstring problem;
  if (config.url.empty()) return 0;
  if (!delivery::ParseUploadUrl(config.url, &url, &problem)) {
    NoteOnWaiting(outbox, delivery::DescribeMalformedUrl(config.url, problem));
    return 0;
  }
  for (const std::wstring& name : ReportFolders(outbox))
    if (!DeliverOne(outbox + L"\\" + name, url, config, &delivered)) break;
  return delivered;
}
