/*
 * Trims the report folder to its limits. Whole pending and rejected entries each become one Kept
 * item with a time and a size, and so does each group of report files whose process has ended.
 * ApplyRetention sorts the items oldest first and removes from the front while any limit is
 * passed. Staged "~" folders never count against the limits: AddFolders removes those idle for
 * more than a day and leaves the rest.
 */
#include "retention.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "delivery_files.h"
#include "pending_entry.h"
#include "platform/unique_handle.h"

namespace delivery {

namespace {

struct Kept {
  std::wstring what;                // as logged: "pending\NAME", "MarluneApp12 (.qvrp .txt)"
  std::vector<std::wstring> paths;  // files, or one folder
  bool folder = false;
  unsigned long long time = 0;
  unsigned long long size = 0;
};

bool ProcessRuns(DWORD processId) {
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  // If the open fails with access denied, the process exists and counts as running; any other
  // failure counts as ended.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // it exists, we may not look
  // A zero wait answers without blocking: an ended process's handle is signaled, while a running
  // one times out.
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// A staged folder ("~...") waits for the user's answer while the dialog is open;
// one older than a day lost its program (ended, killed) and is never sent.
constexpr unsigned long long kAbandonedAfter = 24 * 3600 * kTicksPerSecond;

void AddFolders(const std::wstring& folder, const wchar_t* label, std::vector<Kept>* items, const ClientLog& log) {
  for (const FolderItem& item : ListFolder(folder)) {
    if (!item.folder) continue;
    unsigned long long made = EntryTime(item.name);
    if (item.name[0] == L'~') {
      if (NowValue() - FileTimeValue(item.written) > kAbandonedAfter && RemoveFolderTree(folder + L"\\" + item.name))
        log.Line(L"retention removed " + std::wstring(label) + L"\\" + item.name +
                 L", staged more than a day ago and never answered");
      continue;
    }
    Kept kept;
    kept.what = std::wstring(label) + L"\\" + item.name;
    kept.paths.push_back(folder + L"\\" + item.name);
    kept.folder = true;
    kept.time = made != 0 ? made : FileTimeValue(item.written);
    kept.size = FolderSize(kept.paths[0]);
    items->push_back(kept);
  }
}

// "MarluneApp123.qvrp" -> 123; 0 for names of another shape.
DWORD ProcessIdOfStem(const std::wstring& stem) {
  const std::wstring prefix = L"MarluneApp";
  if (stem.size() <= prefix.size() || _wcsnicmp(stem.c_str(), prefix.c_str(), prefix.size()) != 0) return 0;
  DWORD id = 0;
  for (size_t i = prefix.size(); i < stem.size(); ++i) {
    // Checking before each digit keeps id * 10 + 9 within a DWORD, since 0x0FFFFFFF * 10 + 9 is
    // below 2^32. A longer number, or any non-digit, gives 0.
    if (stem[i] < L'0' || stem[i] > L'9' || id > 0x0FFFFFFF) return 0;
    id = id * 10 + static_cast<DWORD>(stem[i] - L'0');
  }
  return id;
}

void AddStaleReportFiles(const std::wstring& folder, const std::wstring& keepStem, std::vector<Kept>* items) {
  std::map<std::wstring, Kept> byStem;
  for (const FolderItem& item : ListFolder(folder, L"MarluneApp*")) {
    if (item.folder) continue;
    size_t dot = item.name.rfind(L'.');
    if (dot == std::wstring::npos) continue;
    std::wstring stem = item.name.substr(0, dot), extension = item.name.substr(dot);
    if (_wcsicmp(extension.c_str(), L".qvrp") != 0 && _wcsicmp(extension.c_str(), L".txt") != 0 &&
        _wcsicmp(extension.c_str(), L".json") != 0 && _wcsicmp(extension.c_str(), L".dmp") != 0)
      continue;
    if (_wcsicmp(stem.c_str(), keepStem.c_str()) == 0) continue;
    // Files are grouped by the text before the last dot. A group's time is that of its newest
    // file, and its label grows as "MarluneApp12 (.qvrp .txt" and is closed below.
    Kept& kept = byStem[stem];
    kept.paths.push_back(folder + L"\\" + item.name);
    kept.size += item.size;
    kept.time = std::max(kept.time, FileTimeValue(item.written));
    kept.what += (kept.what.empty() ? stem + L" (" : L" ") + extension;
  }
  for (auto& [stem, kept] : byStem) {
    DWORD id = ProcessIdOfStem(stem);
    // Only stems that carry a process id whose process has ended are offered for removal.
    if (id == 0 || ProcessRuns(id)) continue;
    kept.what += L")";
    items->push_back(kept);
  }
}

bool Remove(const Kept& kept) {
  if (kept.folder) return RemoveFolderTree(kept.paths[0]);
  bool all = true;
  // all comes last so a failed delete never short-circuits the ones after it; a file that is
  // already gone counts as removed.
  for (const std::wstring& path : kept.paths) all = (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) && all;
  return all;
}

}  // namespace

std::vector<std::wstring> ApplyRetention(const std::wstring& reportFolder, const RetentionLimits& limits,
                                         const ClientLog& log, const std::wstring& keepStem) {
  std::vector<Kept> items;
  AddFolders(PendingFolder(reportFolder), L"pending", &items, log);
  AddFolders(RejectedFolder(reportFolder), L"rejected", &items, log);
  AddStaleReportFiles(reportFolder, keepStem, &items);
  std::sort(items.begin(), items.end(), [](const Kept& a, const Kept& b) { return a.time < b.time; });

  unsigned long long total = 0;
  for (const Kept& kept : items) total += kept.size;
  const unsigned long long maxBytes = static_cast<unsigned long long>(limits.megabytes) * 1024 * 1024;
  const unsigned long long oldest = NowValue() - static_cast<unsigned long long>(limits.days) * 86400 * kTicksPerSecond;
  size_t count = items.size();
  std::vector<std::wstring> removed;
  for (const Kept& kept : items) {
    // Reasons are tried in the order age, count, size. Because items are oldest first, the first
    // item that passes all three ends the walk: newer items are no older, and count and total only
    // shrink. For example, 53 young small items with a 50-report limit lose three, then count is
    // 50 and the walk stops.
    const wchar_t* why = kept.time < oldest     ? L"older than the day limit"
                         : count > limits.reports ? L"more reports than the limit"
                         : total > maxBytes     ? L"more megabytes than the limit"
                                                : nullptr;
    if (why == nullptr) break;
    bool gone = Remove(kept);
    std::wstring line = (gone ? L"retention removed " : L"retention could not remove ") + kept.what + L", " +
                        std::to_wstring(kept.size) + L" bytes (" + why + L": " + std::to_wstring(limits.reports) +
                        L" reports, " + std::to_wstring(limits.megabytes) + L" MB, " + std::to_wstring(limits.days) +
                        L" days)";
    log.Line(line);
    removed.push_back(line);
    // count and total drop even when the removal failed, so a stuck item does not make a newer one
    // go in its place.
    count--;
    total -= kept.size;
  }
  return removed;
}

}  // namespace delivery
