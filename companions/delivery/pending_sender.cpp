/*
 * Sends the whole entries waiting in the pending folder and settles each one by the server's
 * answer. SendPending goes over them in rounds, oldest first, and skips any entry whose notBefore
 * lies ahead. SendEntry locks one entry, reads its manifest, builds the multipart body and posts
 * it. A delivered entry's folder is removed, and a rejected one moves to the rejected folder with
 * the answer beside it. Any other answer is written to state.txt for later rounds.
 */
#include "pending_sender.h"

#include <windows.h>

#include <algorithm>

#include "delivery_files.h"
#include "multipart_body.h"
#include "pending_entry.h"
#include "upload_url.h"

namespace delivery {

namespace {

// Cuts server text to limit bytes, turns tabs and line breaks into spaces and drops trailing
// spaces: "Bad", CR, LF, "request " gives "Bad  request".
std::string OneLine(const std::string& text, size_t limit) {
  std::string out = text.substr(0, limit);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}


void MoveToRejected(const std::wstring& reportFolder, const std::wstring& entryName, const HttpAnswer& answer,
                    const ClientLog& log) {
  std::wstring from = PendingFolder(reportFolder) + L"\\" + entryName;
  std::wstring rejected = RejectedFolder(reportFolder);
  CreateFolderChain(rejected);
  // Written before the move, so the status and body go with the entry into the rejected folder.
  WriteWholeFile(from + L"\\answer.txt", "HTTP " + std::to_string(answer.status) + "\r\n" + answer.body);
  if (!MoveFileW(from.c_str(), (rejected + L"\\" + entryName).c_str())) {
    // Never send it again, even when the move fails: what the server refused once it
    // refuses again.
    log.Line(L"could not move " + entryName + L" to rejected (error " + std::to_wstring(GetLastError()) +
             L"); removed instead");
    RemoveFolderTree(from);
  }
}

}  // namespace

// Takes the text from the first quote after the colon that follows the first "id" key up to the
// next quote: {"id": "ab12"} gives ab12. With no such quotes the result is empty.
std::string ReportIdOf(const std::string& answer) {
  size_t key = answer.find("\"id\"");
  if (key == std::string::npos) return {};
  size_t open = answer.find('"', answer.find(':', key));
  if (open == std::string::npos) return {};
  size_t close = answer.find('"', open + 1);
  return close == std::string::npos ? std::string() : answer.substr(open + 1, close - open - 1);
}

EntryResult SendEntry(const std::wstring& reportFolder, const std::wstring& entryName, const SendSettings& settings,
                      const ClientLog& log) {
  EntryResult result;
  std::wstring folder = PendingFolder(reportFolder) + L"\\" + entryName;
  // A locked entry returns with sent false, so SendPending skips it for the rest of its run and
  // leaves it to the program that holds it.
  EntryLock lock(folder);
  if (!lock.held()) {
    result.said = L"another program is sending it";
    return result;
  }
  EntryManifest manifest;
  if (!ReadEntry(folder, &manifest)) {
    result.said = L"its description (upload.txt) or one of its files cannot be read";
    log.Line(L"cannot send " + entryName + L": " + result.said + L"; kept in pending");
    return result;
  }
  EntryState state = ReadState(folder);
  UploadUrl url;
  std::wstring problem;
  if (!ParseUploadUrl(manifest.url, &url, &problem)) {
    result.said = DescribeMalformedUrl(manifest.url, problem);
    log.Line(L"cannot send " + entryName + L": " + result.said + L"; the report is kept in pending");
    // The reason is kept in state.txt, but attempts does not grow, because nothing reached the
    // transport.
    state.last = result.said;
    WriteState(folder, state);
    return result;
  }
  MultipartBody body;
  AddEntryParts(folder, manifest, &body);
  if (!body.Finish(&problem)) {
    result.said = problem;
    log.Line(L"cannot send " + entryName + L": " + problem + L"; kept in pending");
    return result;
  }
  DWORD started = GetTickCount();
  HttpAnswer answer = PostBody(url, body, settings.limits, settings.userAgent.c_str());
  DWORD took = GetTickCount() - started;
  result.sent = true;
  result.verdict = Judge(answer);
  result.unreachable = !answer.answered;
  result.retryAfterSeconds = answer.retryAfterSeconds;
  std::wstring what = entryName + L" (" + std::to_wstring(body.size()) + L" bytes, " +
                      std::to_wstring(manifest.files.size()) + L" files) to " + manifest.url;
  std::wstring status = L"HTTP " + std::to_wstring(answer.status);

  if (result.verdict == Verdict::kDelivered) {
    result.reportId = ReportIdOf(answer.body);
    result.said = L"report id " + FromUtf8(result.reportId);
    // The lock's handle is closed before the folder is removed or moved.
    lock.Release();
    RemoveFolderTree(folder);
    log.Line(L"sent " + what + L": " + status + L", " + result.said + L", in " + std::to_wstring(took) + L" ms");
    return result;
  }
  if (result.verdict == Verdict::kRejected) {
    result.said = L"the server refused it: " + status + L" " + FromUtf8(OneLine(answer.body, 300));
    lock.Release();
    MoveToRejected(reportFolder, entryName, answer, log);
    log.Line(L"rejected " + what + L": " + result.said + L"; moved to rejected, not sent again");
    return result;
  }
  // Any other verdict keeps the entry: attempts grows, and a Retry-After becomes notBefore in
  // FILETIME ticks, which SendPending compares with now before it tries the entry again.
  state.attempts++;
  if (answer.answered) {
    state.last = status + L" " + FromUtf8(OneLine(answer.body, 200));
    if (answer.retryAfterSeconds >= 0) {
      state.notBefore = NowValue() + static_cast<unsigned long long>(answer.retryAfterSeconds) * kTicksPerSecond;
      state.last += L", retry after " + std::to_wstring(answer.retryAfterSeconds) + L" s";
    }
  } else {
    state.last = DescribeFailure(answer);
  }
  WriteState(folder, state);
  result.said = L"will be sent later (" + state.last + L")";
  log.Line(L"kept " + what + L" for later, attempt " + std::to_wstring(state.attempts) + L": " + state.last);
  return result;
}

// With firstDelayMs 1000 and retrySeconds 60, and sends taking no time, rounds start at 0, 1, 3,
// 7, 15 and 31 s. The next would end at 31 + 32 = 63 s, past the window, so the run stops after
// six tries.
RoundSummary SendPending(const std::wstring& reportFolder, const SendSettings& settings, const ClientLog& log) {
  RoundSummary summary;
  const DWORD start = GetTickCount();
  const DWORD window = static_cast<DWORD>(std::max(0, settings.retrySeconds)) * 1000;
  DWORD pause = static_cast<DWORD>(std::max(1, settings.firstDelayMs));
  std::vector<std::wstring> given_up;  // entries that cannot be sent this run (bad address, unreadable)
  for (;;) {
    unsigned long long wait = 0;  // ms until the soonest entry that waits may go
    bool waiting = false;
    for (const std::wstring& name : ListEntries(PendingFolder(reportFolder))) {
      if (std::find(given_up.begin(), given_up.end(), name) != given_up.end()) continue;
      EntryState state = ReadState(PendingFolder(reportFolder) + L"\\" + name);
      unsigned long long now = NowValue();
      if (state.notBefore > now) {
        // Converts ticks to ms, plus one so the sleep never ends just short of notBefore:
        // 25,000,001 ticks ahead gives 2500 + 1 = 2501 ms.
        unsigned long long ms = (state.notBefore - now) / 10000 + 1;
        wait = waiting ? std::min(wait, ms) : ms;
        waiting = true;
        continue;
      }
      EntryResult result = SendEntry(reportFolder, name, settings, log);
      // The entry is given up only for this run and stays in pending.
      if (!result.sent) {
        given_up.push_back(name);
        continue;
      }
      if (result.verdict == Verdict::kDelivered) {
        summary.delivered++;
        continue;
      }
      if (result.verdict == Verdict::kRejected) {
        summary.rejected++;
        continue;
      }
      unsigned long long ms = result.retryAfterSeconds >= 0 ? result.retryAfterSeconds * 1000ULL : pause;
      wait = waiting ? std::min(wait, ms) : ms;
      waiting = true;
      if (result.unreachable) break;
    }
    if (!waiting) break;
    // A Retry-After shorter than the current pause is stretched to it, so rounds never come faster
    // than the doubling allows.
    wait = std::max<unsigned long long>(wait, pause);
    DWORD elapsed = GetTickCount() - start;
    // The window counts from the start of the run, time spent sending included.
    if (elapsed + wait > window) break;
    Sleep(static_cast<DWORD>(wait));
    pause = std::min<DWORD>(pause * 2, 5 * 60 * 1000);
  }
  // Counts every whole entry left, including those given up in this run.
  summary.kept = static_cast<unsigned>(ListEntries(PendingFolder(reportFolder)).size());
  return summary;
}

}  // namespace delivery
